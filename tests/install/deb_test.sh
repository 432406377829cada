#!/usr/bin/env bash
# Builds the Debian package from the built tree, unpacks it into a scratch
# root and runs the packaged program there: the same output as the build's
# program, its data read from the scratch root's share/kplpredicted.
set -euo pipefail
build=$KPL_BUILD_DIR
scratch=$(mktemp -d "$build/install-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
scratch=$(cd -P "$scratch" && pwd)
root=$scratch/root

fail() { echo "FAIL: $*" >&2; exit 1; }

"$CPACK_COMMAND" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" > "$scratch/cpack.log" \
  || { cat "$scratch/cpack.log"; fail "cpack"; }
debs=("$scratch"/package/kplpredicted_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one kplpredicted_*.deb, found: ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kplpredicted ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$KPL_VERSION" ] || fail "Version: $(field Version), the project's is $KPL_VERSION"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
for dependency in libsqlite3 libcairo2; do
  field Depends | grep -q "$dependency" || fail "Depends lacks $dependency: $(field Depends)"
done

dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/kplpredicted
[ -x "$program" ] || fail "no usr/bin/kplpredicted in the package"
# The packaged program's default store is the one unpacked beside it.
"$program" calculate --help | grep -qF "$root/usr/share/kplpredicted/predicted.db" \
  || fail "the packaged program does not use its own data folder: $("$program" calculate --help | grep -i store)"

export XDG_CONFIG_HOME=$scratch/config
cd "$KPL_SOURCE_DIR"
"$build/bin/kplpredicted" calculate data/examples/adult-male.json > "$scratch/expected.txt"
"$program" calculate data/examples/adult-male.json > "$scratch/actual.txt" || fail "the packaged program exited with $?"
diff -u "$scratch/expected.txt" "$scratch/actual.txt" || fail "the packaged program's output differs"
echo "deb: $(basename "$deb"), $(stat -c %s "$deb") bytes; Depends: $(field Depends)"
# The Python module, when the build made one: imported from the scratch root, it reads the root's data.
module=$root/usr/lib/python3/dist-packages/kplpredicted
if [ -d "$module" ]; then
  PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import sys, kplpredicted
assert kplpredicted.data_folder() == sys.argv[1], kplpredicted.data_folder()
r = kplpredicted.calculate({"age": 45, "height": 175, "weight": 80, "patient": {"sex": 1},
                            "efforts": [{"testType": 1, "values": {"FEV1": 2.75}}]}, set="GLI 2012")
assert r["pf"][0]["predicted"] > 0' "$root/usr/share/kplpredicted" || fail "the packaged Python module"
fi
