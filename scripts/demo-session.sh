#!/usr/bin/env bash
# A whole portable session on the embedded sample drive (samples/drive), under
# Wine, on a virtual screen:
#   1. lokset -tmpdir: sets a folder of bank data aside on host 1;
#   2. host configuration (U3) on host 1, with a screenshot of the progress window;
#   3. the banking application changes a setting; application stop saves it to the drive;
#   4. host clean-up on host 1;
#   5. host configuration on host 2 (a fresh Wine prefix) restores the same settings.
# Uses the shipping package (scripts/package.sh): the 32-bit programs, run under
# 32-bit Wine, with the 32-bit stand-in ODBC driver of build/i686. Where 32-bit
# Wine cannot be set up it says why and uses the 64-bit programs of dist/x86_64.
# Screenshots and the final drive are kept in demo-output/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/demo-output"
source "$root/scripts/wine-env.sh"
orb_work orbdemo
work=$orb_work_dir

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/i686/CMakeCache.txt" 2>/dev/null || true)
package="$root/dist/orbana-mobile-$version.zip"
[ -n "$version" ] && [ -f "$package" ] || orb_die "no package for version '$version'; run scripts/package.sh"
mkdir "$work/package"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$package" "$work/package"
dist="$work/package/orbana-mobile-$version"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || orb_die "the package's programs do not match SHA256SUMS"
build="$root/build/i686"
driver_key='HKLM\Software\Wow6432Node\ODBC\ODBCINST.INI\Microsoft Access Driver (*.mdb)'
if ! orb_i686_enable; then
  echo "The 32-bit programs cannot run here ($orb_i686_reason); the demonstration uses dist/x86_64."
  dist="$root/dist/x86_64"
  build="$root/build/x86_64"
  driver_key='HKLM\Software\ODBC\ODBCINST.INI\Microsoft Access Driver (*.mdb)'
fi
driver_dll=$(find "$build/tests/tools" -name 'odbc_test_driver*.dll' 2>/dev/null | head -n1 || true)
rm -rf "$out"; mkdir -p "$out"
echo "Orbana Software Mobile Version $version ($(basename "$package")); programs: $dist"

orb_screen

# The portable drive: a copy of the sample, with the freshly built launcher on it.
cp -a "$root/samples/drive" "$work/drive"
# The run-time libraries named like the system's are not in the sample (a
# launcher started beside them would load them); the copy gets stand-ins, since
# the launcher here runs from the package.
for lib in mfc42.dll msvcirt.dll msvcp60.dll msvcrt.dll; do
  printf 'Beispieldatei %s des Beispiel-Laufwerks\n' "$lib" > "$work/drive/Orbana/Exec/$lib"
done
mkdir -p "$work/drive/Documents"
cp "$dist/orbwusb.exe" "$work/drive/Orbana/Exec/orbwusb.exe"
printf 'ORBANA' > "$work/drive/.windows-label"

section() { printf '\n=== %s ===\n' "$*"; }

# A host PC: a fresh prefix with the drive as removable E: and a stand-in for the Access driver.
# (A 32-bit installer looks for the driver in the 32-bit view, Wow6432Node.)
new_host() {
  orb_stop_prefix
  orb_prefix "$work/$1"
  orb_drive e: "$work/drive" "" removable
  if [ -n "$driver_dll" ]; then
    local win
    win=$(orb_winpath "$driver_dll")
    orb_wine_quiet reg add "$driver_key" /v Setup /t REG_SZ /d "$win" /f
    orb_wine_quiet reg add "$driver_key" /v Driver /t REG_SZ /d "$win" /f
  fi
  orb_services
}

U3ENV=(U3_APP_DATA_PATH='E:\Orbana\Data' U3_DEVICE_EXEC_PATH='E:\Orbana\Exec'
       U3_DEVICE_DOCUMENT_PATH='E:\Documents' U3_HOST_EXEC_PATH='C:\OrbanaHost')

# Runs the launcher as the drive's platform software would; while it runs, keeps the
# last screenshot that shows its window. (It is not started from the drive's program
# folder: the sample's run-time libraries there are placeholders, not loadable DLLs.)
launch() {
  local action=$1 shot=${2:-}
  (export "${U3ENV[@]}"; orb_wine_quiet "$dist/orbwusb.exe" "$action") &
  local pid=$! i=0
  while kill -0 "$pid" 2>/dev/null; do
    if [ -n "$shot" ]; then
      import -window root "$work/shot-$i.png" 2>/dev/null || true
      if [ -s "$work/shot-$i.png" ] && \
         [ "$(convert "$work/shot-$i.png" -format '%[fx:mean>0.02]' info: 2>/dev/null || echo 0)" = 1 ]; then
        cp "$work/shot-$i.png" "$out/$shot"
      fi
      i=$((i + 1))
    else
      sleep 0.05
    fi
  done
  wait "$pid" || true
}

show_settings() {
  local out
  out=$(orb_wine reg query 'HKCU\Software\Orbana_MV' /s 2>/dev/null | tr -d '\r' | sed -e '/^$/d' -e '/^reg:/d' || true)
  [ -n "$out" ] && echo "$out" || echo "(no settings key)"
}
show_sources() {
  local listed
  listed=$(orb_wine reg query 'HKCU\Software\ODBC\ODBC.INI\ODBC Data Sources' 2>/dev/null | tr -d '\r' | grep ORBWMV || true)
  if [ -z "$listed" ]; then echo "(no data sources of the application)"; return; fi
  echo "$listed"
  for dsn in ORBWMV_APPDB ORBWMV_BLZDB ORBWMV_SYSDB; do
    orb_wine reg query "HKCU\\Software\\ODBC\\ODBC.INI\\$dsn" /v DBQ 2>/dev/null | tr -d '\r' | grep DBQ | sed "s/^ */$dsn /" || true
  done
}
host_dir() { echo "$WINEPREFIX/drive_c/OrbanaHost"; }
count_files() { [ -d "$1" ] && find "$1" -type f | wc -l || echo 0; }

section "Host 1: a new PC"
new_host host1

# Bank data left by the setup: lokset -tmpdir: sets the folder aside for the launcher.
if [ -x "$dist/lokset.exe" ] || [ -f "$dist/lokset.exe" ]; then
  mkdir -p "$WINEPREFIX/drive_c/OrbSetup/VurozUvez"
  printf 'Bankdaten 12345678\r\n' > "$WINEPREFIX/drive_c/OrbSetup/VurozUvez/institut.dat"
  orb_wine "$dist/lokset.exe" '-tmpdir:C:\OrbSetup' 2>/dev/null
  section "lokset -tmpdir:C:\\OrbSetup"
  echo "folder set aside: $(ls -d "$WINEPREFIX"/drive_c/OrbSetup* | xargs -n1 basename | tr '\n' ' ')"
  show_settings
fi

section "orbwusb -u3hostconfig (host 1)"
launch -u3hostconfig progress-window.png
echo "settings key:"; show_settings
echo "data sources:"; show_sources
echo "host folder C:\\OrbanaHost: $(count_files "$(host_dir)") files (program files, hbkernel, temp, database)"
echo "documents on the drive: $(ls "$work/drive/Documents/Orbana Software/Dokumente" 2>/dev/null | tr '\n' ' ')"
echo "bank data on the drive (VurozUvez): $(ls "$work/drive/Orbana/Exec/VurozUvez" 2>/dev/null | tr '\n' ' ')"
[ -f "$out/progress-window.png" ] && echo "screenshot of the progress window: demo-output/progress-window.png"

section "The banking application changes a setting; orbwusb -u3appstop"
orb_wine_quiet reg add 'HKCU\Software\Orbana_MV\Optionen' /v Farbschema /t REG_SZ /d Blau /f
printf 'neue UPD\r\n' > "$(host_dir)/hbkernel/upd/12345678_kunde.upd" 2>/dev/null || true
launch -u3appstop
show_settings > "$work/settings-host1.txt"
echo "reg.xml on the drive ($(wc -c < "$work/drive/Orbana/Data/reg.xml" 2>/dev/null || echo 0) bytes):"
head -n 12 "$work/drive/Orbana/Data/reg.xml" 2>/dev/null | tr -d '\r' || true

section "orbwusb -u3hostcleanup (host 1)"
launch -u3hostcleanup
echo "settings key after clean-up:"; show_settings
echo "data sources after clean-up:"; show_sources
echo "host folder left: $(count_files "$(host_dir)") files"

section "Host 2: a fresh PC, orbwusb -u3hostconfig"
new_host host2
launch -u3hostconfig
show_settings > "$work/settings-host2.txt"
show_settings
echo "data sources:"; show_sources
echo
if diff <(grep -v LastBackup "$work/settings-host1.txt") <(grep -v LastBackup "$work/settings-host2.txt") >/dev/null; then
  echo "Host 2 has the same settings key as host 1 (LastBackup written afresh)."
else
  echo "Settings differ between host 1 and host 2:"
  diff <(grep -v LastBackup "$work/settings-host1.txt") <(grep -v LastBackup "$work/settings-host2.txt") || true
fi
cp -a "$work/drive" "$out/drive"
echo "The drive after the session: demo-output/drive"
