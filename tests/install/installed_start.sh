#!/usr/bin/env bash
# An install as a user makes it: `cmake --install` into a fresh prefix, then the installed
# programs alone. Every program and tool is there and names the suite's version, the programs
# load the installed layer libraries (RPATH $ORIGIN/../lib), the manual pages (lumenbrook, lumen,
# lumebuild) are there and read, and
# the installed lumenbrook command starts the installed KTX000 on a fresh HOME in a real
# terminal (tmux): the sample library is copied from the prefix into the default library home
# and the main menu comes up.
# Usage: bash installed_start.sh CMAKE BUILD_DIR SOURCE_DIR   (exit 77: skipped, no tmux)
set -u

CMAKE=${1:?usage: installed_start.sh CMAKE BUILD_DIR SOURCE_DIR}
BUILD_DIR=${2:?usage: installed_start.sh CMAKE BUILD_DIR SOURCE_DIR}
SOURCE_DIR=${3:?usage: installed_start.sh CMAKE BUILD_DIR SOURCE_DIR}
if ! command -v tmux >/dev/null; then
    echo "installed_start: tmux is not installed; skipped"
    exit 77
fi
NAME=installed_start
SESSION=installed
source "$SOURCE_DIR/tests/tmux/support/tmux_lib.sh"
# Nothing from the caller's environment may point the programs at another library.
for v in $(compgen -e | grep '^LUMENBROOK_'); do unset "$v"; done

PREFIX=$(mktemp -d)
CLEANUP_DIRS+=("$PREFIX")
"$CMAKE" --install "$BUILD_DIR" --prefix "$PREFIX" >/dev/null || fail "cmake --install into $PREFIX failed"

for p in KTX000 KTX250 KTX110 KTX160 KTX300 lumen lumebuild lumegen lumenbrook; do
    [ -x "$PREFIX/bin/$p" ] || fail "bin/$p was not installed"
    out=$("$PREFIX/bin/$p" --version) || fail "installed $p --version failed"
    [[ $out =~ ^$p\ [0-9]+(\.[0-9]+)*$ ]] || fail "installed $p --version printed \"$out\""
done
version=$("$PREFIX/bin/lumen" --version)
version=${version#lumen }
if command -v ldd >/dev/null; then
    # Each program loads the layers it calls into (lumen all of them), every one from the prefix.
    for p in KTX000 lumen; do
        libs=$(ldd "$PREFIX/bin/$p" | grep -E '^\s*liblume[a-z]*\.so')
        ! grep -vqE "=> $PREFIX/(bin/\.\./)?lib/liblume[a-z]*\.so" <<<"$libs" ||
            fail "the installed $p loads a layer from outside the prefix: $libs"
        layers=(lumeplatform lumebase)
        [ "$p" = lumen ] && layers+=(lumestore lumeread lumeupkeep)
        for layer in "${layers[@]}"; do
            grep -q "lib$layer\.so" <<<"$libs" || fail "the installed $p does not load the installed $layer: $libs"
        done
    done
fi
# The library search path is the one relative folder: an empty entry would have the loader look
# in whatever folder the user started the program from.
if command -v readelf >/dev/null; then
    for p in KTX000 lumen; do
        path=$(readelf -d "$PREFIX/bin/$p" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
        [ "$path" = '$ORIGIN/../lib' ] || fail "the installed $p searches its libraries in \"$path\""
    done
fi
[ -e "$PREFIX/share/lumenbrook/KTX000.SQL" ] || fail "the sample library was not installed"

for page in lumenbrook lumen lumebuild; do
    f="$PREFIX/share/man/man1/$page.1"
    [ -s "$f" ] || fail "share/man/man1/$page.1 was not installed"
    grep -qF "\"Lumenbrook $version\"" "$f" || fail "$page.1 does not carry the version $version"
    if command -v man >/dev/null; then
        text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$f" 2>&1) || fail "man -l $f failed: $text"
    elif command -v groff >/dev/null; then
        text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 "$f" 2>&1) || fail "groff could not read $f: $text"
    else
        text=$(cat "$f")
    fi
    grep -qE "^ *$page +\\\\?- " <<<"$text" || fail "$page.1 shows no NAME line"
done

# A mark in the installed sample library: the new home must be copied from the prefix, not
# from the build tree the programs were built in.
echo "installed" >"$PREFIX/share/lumenbrook/INSTALLED.TXT"
HOME_LIBRARY="$HOME/.local/share/lumenbrook"
[ -e "$HOME_LIBRARY" ] && fail "the fresh HOME has a library already"
T new-session -d -s "$SESSION" -x 80 -y 25 \
    "sleep 0.5; env TERM=xterm-256color LUMENBROOK_SOUND=null '$PREFIX/bin/lumenbrook'; echo menu-exit=\$?; $JOURNEY_SHELL" \
    || fail "tmux could not start a session"
WAIT_TENTHS=150 wait_for "Enter Selection:" "the main menu of the installed KTX000"
screen_now | head -n 1 | grep -qF "[LORE]" || fail "the default group is not at the top right"
screen_now | grep -qF "Search & Modify" || fail "the menu items are missing"
[ -e "$HOME_LIBRARY/KTX000.SQL" ] || fail "the sample library was not copied into $HOME_LIBRARY"
[ -e "$HOME_LIBRARY/INSTALLED.TXT" ] || fail "the new home was not copied from the installed sample library"

keys q
wait_for "Press ◄──┘ to exit" "the farewell"
keys Enter
wait_for "menu-exit=0" "leaving the installed menu program"
exit 0
