# Shared by the package smoke tests: building the package, unpacking it, and
# checks of its files. Source it; it defines functions only.

package_fail() {
  echo "package smoke: $*" >&2
  exit 1
}

# package_build CPACK BUILD_DIR NAME OUT_DIR: runs CPack for the build and
# prints the path of the one archive, NAME.zip or NAME.tar.gz.
package_build() {
  local cpack=$1 build=$2 name=$3 out=$4
  rm -rf "$out"
  mkdir -p "$out"
  "$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; package_fail "cpack failed"; }
  local archives=("$out"/*.zip "$out"/*.tar.gz)
  local found=()
  local archive
  for archive in "${archives[@]}"; do
    [[ -f "$archive" ]] && found+=("$archive")
  done
  ((${#found[@]} == 1)) || package_fail "expected one archive in $out, found ${#found[@]}"
  case "${found[0]##*/}" in
    "$name.zip" | "$name.tar.gz") ;;
    *) package_fail "the archive is named ${found[0]##*/}, not $name" ;;
  esac
  printf '%s\n' "${found[0]}"
}

# package_unpack ARCHIVE DIR: unpacks ARCHIVE into DIR, a new folder.
package_unpack() {
  local archive=$1 dir=$2
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && cmake -E tar xf "$archive") || package_fail "could not unpack $archive"
}

# package_expect_files DIR FILE...: DIR holds exactly these files (relative
# paths), and no others.
package_expect_files() {
  local dir=$1
  shift
  local expected actual
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  actual=$(cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  [[ "$actual" == "$expected" ]] ||
    package_fail "$dir holds"$'\n'"$actual"$'\n'"instead of"$'\n'"$expected"
}

# package_expect_notepad_text FILE: UTF-8 with a byte-order mark and only
# CRLF line ends, which Notepad on Windows 7 shows correctly.
package_expect_notepad_text() {
  local file=$1
  [[ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' \n')" == "efbbbf" ]] ||
    package_fail "$file does not start with a UTF-8 byte-order mark"
  iconv -f UTF-8 -t UTF-8 "$file" >/dev/null || package_fail "$file is not UTF-8"
  local line_ends crlf_ends
  line_ends=$(tr -cd '\n' <"$file" | wc -c)
  crlf_ends=$(grep -c $'\r$' "$file")
  ((line_ends > 0 && line_ends == crlf_ends)) || package_fail "$file has line ends without CR"
}

# The settings file as the program writes it, in code page 936:
# "[开启]\r\n是否弹出信息框=是\r\n" (notice on) or with 否 (notice off).
package_settings_bytes() {
  local value
  case $1 in
    on) value='\xca\xc7' ;;
    off) value='\xb7\xf1' ;;
  esac
  printf "[\\xbf\\xaa\\xc6\\xf4]\\r\\n\\xca\\xc7\\xb7\\xf1\\xb5\\xaf\\xb3\\xf6\\xd0\\xc5\\xcf\\xa2\\xbf\\xf2=$value\\r\\n"
}

# package_build_deb CPACK BUILD_DIR FILE_NAME OUT_DIR: runs CPack's DEB
# generator for the build and prints the path of the one .deb, FILE_NAME.
package_build_deb() {
  local cpack=$1 build=$2 file=$3 out=$4
  rm -rf "$out"
  mkdir -p "$out"
  "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; package_fail "cpack -G DEB failed"; }
  local found=("$out"/*.deb)
  if ((${#found[@]} != 1)) || [[ ! -f "${found[0]}" ]]; then
    package_fail "expected one .deb in $out, found ${found[*]}"
  fi
  [[ "${found[0]##*/}" == "$file" ]] || package_fail "the .deb is named ${found[0]##*/}, not $file"
  printf '%s\n' "${found[0]}"
}

# package_expect_launcher_entry PROGRAM APPLICATIONS_DIR: the desktop entry
# that PROGRAM names in its launcher-entry signals (application://NAME, for a
# dock's progress bar) is APPLICATIONS_DIR/NAME, where a dock finds it.
package_expect_launcher_entry() {
  local program=$1 applications=$2 uris
  uris=$(grep -aoE 'application://[A-Za-z0-9._-]+\.desktop' "$program" | LC_ALL=C sort -u || true)
  [[ -n "$uris" && "$uris" != *$'\n'* ]] ||
    package_fail "$program names not one desktop entry for its progress: ${uris:-none}"
  [[ -f "$applications/${uris#application://}" ]] ||
    package_fail "$program shows its progress on $uris, which $applications does not hold"
}
