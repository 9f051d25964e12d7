#!/usr/bin/env bash
# scripts/check-layers on small trees: a clean one passes; each wrong include fails the check
# with its file, line and rule, and nothing else is blamed.
set -euo pipefail
check="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

tree() {
    rm -rf "$root/src" "$root/tools"
    mkdir -p "$root/src/model" "$root/src/app/common" "$root/src/app/editors" \
             "$root/src/app/mainwindow" "$root/tools/vrk12-tool"
    echo '#pragma once' > "$root/src/model/archive.h"
    echo '#pragma once' > "$root/src/app/common/dialogs.h"
    echo '#pragma once' > "$root/src/app/mainwindow/formmain.h"
    echo '#pragma once' > "$root/src/app/editors/tablegrid.h"
    printf '#include "app/editors/tablegrid.h"\n#include "model/archive.h"\n' \
        > "$root/src/app/editors/tablegrid.cpp"
    printf '#include "app/mainwindow/formmain.h"\n#include "app/editors/tablegrid.h"\n' \
        > "$root/src/app/mainwindow/formmain.cpp"
    echo '#pragma once' > "$root/tools/vrk12-tool/session.h"
    printf '#include "session.h"\n#include "model/archive.h"\n' > "$root/tools/vrk12-tool/main.cpp"
}

tree
"$check" "$root" > /dev/null 2>&1 || fail "a clean tree was refused"

# file | line to add | what the message must say
cases=(
  "src/app/editors/tablegrid.cpp|#include \"app/mainwindow/formmain.h\"|src/app/editors/tablegrid.cpp:3: app/editors may not include \"app/mainwindow/formmain.h\""
  "src/model/archive.h|#include \"app/common/dialogs.h\"|src/model/archive.h:2: model may not include \"app/common/dialogs.h\""
  "src/app/common/dialogs.h|#include \"app/editors/tablegrid.h\"|src/app/common/dialogs.h:2: app/common may not include"
  "tools/vrk12-tool/main.cpp|#include \"app/common/dialogs.h\"|tools/vrk12-tool/main.cpp:3: tools/vrk12-tool may not include"
  "src/app/editors/tablegrid.cpp|#include \"archive.h\"|src/app/editors/tablegrid.cpp:3: \"archive.h\" must name its folder: \"model/archive.h\""
  "src/app/editors/tablegrid.cpp|#include \"model/nothere.h\"|src/app/editors/tablegrid.cpp:3: \"model/nothere.h\" does not exist"
)
for case in "${cases[@]}"; do
    IFS='|' read -r file line expected <<< "$case"
    tree
    echo "$line" >> "$root/$file"
    if out=$("$check" "$root" 2>&1); then
        fail "$file with '$line' passed"
    fi
    grep -qF "$expected" <<< "$out" || fail "no '$expected' in: $out"
    [ "$(grep -c 'check-layers: .*:[0-9]*:' <<< "$out")" -eq 1 ] || fail "more than one blamed: $out"
done
echo "check-layers: all cases behave"
