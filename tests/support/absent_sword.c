/* Stands for libsword where the test builds a bridge against it; the test leaves it where the
   loader does not look, as on a machine without libsword. */
int lumeAbsentSword(void) { return 1; }
