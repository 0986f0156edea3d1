#!/usr/bin/env bash
# The layering check itself: on a copy of the product folders, a registry file that
# includes the launcher's application header must fail the check with one line naming it,
# and the untouched copy must pass.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for folder in classlib shared ZelUtilities registry odbc launcher banksetup version; do
  cp -r "$root/$folder" "$copy/"
done
check="$root/tests/layering/check_layers.py"
python3 "$check" "$copy" >/dev/null
printf '#include "launcher/OrbwusbApp.h"\n' >> "$copy/registry/XmlWriter.cpp"
if output=$(python3 "$check" "$copy"); then
  echo "the check passed a registry file that includes the launcher"; exit 1
fi
expected='registry/XmlWriter.cpp:'
[ "$(printf '%s\n' "$output" | wc -l)" -eq 1 ] && [[ "$output" == "$expected"* ]] && [[ "$output" == *"registry/DEPS does not allow launcher"* ]] || {
  echo "unexpected message: $output"; exit 1; }
echo "wrong include caught: $output"
