/* A bridge linked with a SWORD library that is not on the machine: loading it fails as the
   real bridge's load fails where libsword is not installed. */
int lumeAbsentSword(void);

__attribute__((visibility("default"))) void lumeOpenBible(const char* path, const char* wanted, void* out) {
    (void)path;
    (void)wanted;
    (void)out;
    lumeAbsentSword();
}
