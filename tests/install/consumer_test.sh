#!/usr/bin/env bash
# Installs the built tree into a scratch prefix, then builds the example of
# the README's "Use it from C++" against it, through find_package and through
# pkg-config, and runs it: the headers, the library and the data folder as a
# project outside the tree finds them.
set -euo pipefail
build=$KPL_BUILD_DIR
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "$build/install-consumer.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
scratch=$(cd -P "$scratch" && pwd)
prefix=$scratch/prefix

fail() { echo "FAIL: $*" >&2; exit 1; }

# The first block of language $1 in the README's "Use it from C++".
readme_block() {
  awk -v lang="$1" '
    /^## / { section = ($0 == "## Use it from C++") }
    section && !inside && $0 == "```" lang { inside = 1; next }
    inside && /^```/ { exit }
    inside { print }' "$KPL_SOURCE_DIR/README.md"
}
diff -u <(readme_block cmake) "$here/consumer/CMakeLists.txt" || fail "README's CMakeLists differs from consumer/CMakeLists.txt"
diff -u <(readme_block cpp) "$here/consumer/main.cpp" || fail "README's main.cpp differs from consumer/main.cpp"
readme_block text > "$scratch/expected.txt"
[ -s "$scratch/expected.txt" ] || fail "README's Use it from C++ shows no output"

"$CMAKE_COMMAND" --install "$build" --prefix "$prefix" > "$scratch/install.log" || { cat "$scratch/install.log"; fail "install"; }

# Through the CMake package. The program is built away from the prefix, so
# only the library's own place leads to the data folder.
"$CMAKE_COMMAND" -S "$here/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Release > "$scratch/configure.log" \
  || { cat "$scratch/configure.log"; fail "configuring the consumer"; }
"$CMAKE_COMMAND" --build "$scratch/consumer" > "$scratch/build.log" || { cat "$scratch/build.log"; fail "building the consumer"; }
"$scratch/consumer/predicted_fev1" > "$scratch/cmake-output.txt" || fail "the consumer exited with $?"
diff -u "$scratch/expected.txt" "$scratch/cmake-output.txt" || fail "the consumer's output is not the README's"

# Through pkg-config.
export PKG_CONFIG_PATH=$prefix/$KPL_INSTALL_LIBDIR/pkgconfig
libdir=$(pkg-config --variable=libdir kplpredicted)
# shellcheck disable=SC2046
"$CXX" -std=c++20 "$here/consumer/main.cpp" $(pkg-config --cflags --libs kplpredicted) -Wl,-rpath,"$libdir" \
  -o "$scratch/predicted_fev1" || fail "compiling with pkg-config's flags"
"$scratch/predicted_fev1" > "$scratch/pkgconfig-output.txt" || fail "the pkg-config build exited with $?"
diff -u "$scratch/expected.txt" "$scratch/pkgconfig-output.txt" || fail "the pkg-config build's output is not the README's"

# The store it read was the prefix's: without it the program fails naming it.
rm "$prefix/share/kplpredicted/predicted.db"
if "$scratch/consumer/predicted_fev1" > /dev/null 2> "$scratch/missing.txt"; then
  fail "the consumer ran without the prefix's store"
fi
grep -qF "$prefix/share/kplpredicted/predicted.db" "$scratch/missing.txt" \
  || fail "the consumer did not look for the prefix's store: $(cat "$scratch/missing.txt")"
echo "consumer: $(tr '\n' ' ' < "$scratch/cmake-output.txt")"
