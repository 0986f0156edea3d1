#!/usr/bin/env bash
# The layering check itself: on a copy of the product folders, each wrong include below
# (the launcher's application header in the registry and in the class layer's entry
# point, a sub-folder; the message box in the registry, in the data sources and in the
# utilities) must fail the check with one line naming it,
# and the untouched copy must pass.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
check="$root/tests/layering/check_layers.py"
# file | include | what the one line must say
cases=(
  'registry/XmlWriter.cpp|launcher/OrbwusbApp.h|registry/DEPS does not allow launcher'
  'registry/XmlReader.cpp|classlib/MessageBox.h|registry/DEPS forbids it'
  'odbc/OdbcReg.cpp|classlib/MessageBox.h|odbc/DEPS forbids it'
  'ZelUtilities/DirectoryOperations.cpp|classlib/MessageBox.h|ZelUtilities/DEPS forbids it'
  'classlib/entry/WinMain.cpp|launcher/OrbwusbApp.h|classlib/DEPS does not allow launcher'
)
copy=""
trap 'rm -rf "$copy"' EXIT
for entry in "${cases[@]}"; do
  IFS='|' read -r file include expected <<<"$entry"
  rm -rf "$copy"
  copy=$(mktemp -d)
  for folder in classlib shared ZelUtilities registry odbc launcher banksetup starter version; do
    cp -r "$root/$folder" "$copy/"
  done
  python3 "$check" "$copy" >/dev/null || { echo "the untouched copy fails the check"; exit 1; }
  [ -f "$copy/$file" ] || { echo "no file $file to put the include in"; exit 1; }
  printf '#include "%s"\n' "$include" >> "$copy/$file"
  if output=$(python3 "$check" "$copy"); then
    echo "the check passed $file including $include"; exit 1
  fi
  [ "$(printf '%s\n' "$output" | wc -l)" -eq 1 ] && [[ "$output" == "$file:"* ]] && [[ "$output" == *"$include"* ]] &&
    [[ "$output" == *"$expected"* ]] || { echo "unexpected message for $file: $output"; exit 1; }
  echo "wrong include caught: $output"
done
