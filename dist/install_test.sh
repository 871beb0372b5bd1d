#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs every installed program there; when
# dpkg-deb is at hand, also makes the Debian package and checks what it holds and needs.
#   dist/install_test.sh BUILD_DIR
set -euo pipefail
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/omvkit-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
version=$(sed -n 's/.*kDoorVersion = "\([0-9.]*\)".*/\1/p' "$src/maildoor/core/flavour.h")
[[ -n $version ]] || fail "no version in the sources"

pages=(share/man/man8/maildoor.8.gz share/man/man8/omusered.8.gz share/man/man1/scanlet.1.gz
  share/man/man1/PKZIP.1.gz share/man/man1/PKARC.1.gz share/man/man1/LHARC.1.gz
  share/man/man1/DSZ.1.gz share/man/man8/mkomv.8.gz)
expected=(bin/maildoor bin/scanlet bin/omusered bin/PKZIP bin/PKARC bin/LHARC bin/DSZ bin/mkomv
  "${pages[@]}" share/omvkit/OMUSERED.HLP share/omvkit/DVNSETUP.CFG
  share/doc/omvkit/copyright share/doc/omvkit/changelog.gz)
for f in "${expected[@]}"; do
  [[ -f $prefix/$f ]] || fail "not installed: $f"
done
# Nothing else: no test tools, no builder, no listener.
(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/installed" || fail "the installed files differ"

for page in "${pages[@]}"; do
  gzip -t "$prefix/$page" || fail "$page is not a whole gzip file"
  # A page that names another with ".so" is read through the installed manual tree.
  text=$(gzip -dc "$prefix/$page")
  if [[ $text == .so\ * ]]; then
    target=$prefix/share/man/${text#.so }.gz
    [[ -f $target ]] || fail "$page names ${text#.so }, which is not installed"
    text=$(gzip -dc "$target")
  fi
  [[ $text == *"omvkit $version"* ]] || fail "$page does not carry the version"
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPATH="$prefix/share/man" man --warnings -l "$prefix/$page" \
    2>&1 >/dev/null) || true
  [[ -z $out ]] || fail "$page: $out"
done
cmp -s <(sed -n '/^Permission/,$p' "$src/LICENSE" | tr -s ' \n' ' ') \
  <(sed -n '/^ Permission/,$p' "$prefix/share/doc/omvkit/copyright" | sed 's/^ \.$//' |
    tr -s ' \n' ' ' | sed 's/^ //') || fail "the package's copyright file is not the LICENSE's terms"
gzip -dc "$prefix/share/doc/omvkit/changelog.gz" | head -1 | grep -q "^omvkit ($version) " ||
  fail "the change log does not open with this version"

for prog in maildoor scanlet omusered PKZIP PKARC LHARC DSZ mkomv; do
  got=$("$prefix/bin/$prog" --version </dev/null) || fail "$prog --version exited $?"
  [[ $got == "$prog (omvkit) $version" ]] || fail "$prog --version said: $got"
  help=$("$prefix/bin/$prog" --help </dev/null) || fail "$prog --help exited $?"
  [[ $help == usage:* ]] || fail "$prog --help said: $help"
done

# The installed door on a sample system, with only the installed stand-ins on its PATH: a local
# call that packs (ENTER, Y to pack, Y to move the pointer) ends with 1 and leaves the mailbag.
(
  eval "$("$build/bin/sample-system" --dir "$work/bbs" --seed 1 --local)"
  status=0
  printf '\nYY' | PATH="$prefix/bin:/usr/bin:/bin" maildoor >"$work/door.out" 2>&1 || status=$?
  [[ $status == 1 ]] || fail "the installed door ended with $status"
  # The listing is taken whole: grep -q would stop reading early, and under pipefail unzip's
  # broken pipe would fail the check now and then.
  listing=$(unzip -l SAMPLE_1.ZXR) || fail "the installed door's mailbag does not open"
  [[ $listing == *BAT1MAIL.OMV* ]] || fail "no mailbag from the installed door"
)

if command -v dpkg-deb >/dev/null && command -v cpack >/dev/null; then
  (cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null) || fail "cpack could not make the package"
  deb=$(ls "$work"/deb/omvkit_"$version"*.deb)
  dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | sort >"$work/listed"
  diff -u "$work/expected" "$work/listed" || fail "the package's files differ"
  depends=$(dpkg-deb -f "$deb" Depends)
  for dep in lrzsz zip arc jlha-utils libncursesw6 libtelnet2; do
    [[ ", $depends," == *", $dep"[,\ ]* ]] || fail "the package does not depend on $dep: $depends"
  done
  # Only the tests' VT terminal uses libvterm.
  [[ $depends != *libvterm* ]] || fail "the package depends on libvterm: $depends"
  [[ $(dpkg-deb -f "$deb" Package) == omvkit && $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
    fail "package name or version"
  # Debian's own checks of the package: no error and no warning.
  if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 ||
      fail "lintian: $(grep -v 'root privileges' "$work/lintian")"
  fi
  # Installed into and removed from a private dpkg root, never the system's: it leaves nothing.
  if command -v dpkg >/dev/null; then
    root="$work/root"
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    : >"$root/var/lib/dpkg/status"
    dpkg=(dpkg --root="$root" --force-not-root --log=/dev/null)
    "${dpkg[@]}" --force-depends -i "$deb" >/dev/null 2>&1 || fail "dpkg -i into $root"
    [[ -x $root/usr/bin/maildoor && -f $root/usr/share/omvkit/DVNSETUP.CFG ]] ||
      fail "the package did not install its files"
    "${dpkg[@]}" --purge omvkit >/dev/null 2>&1 || fail "dpkg --purge"
    [[ ! -e $root/usr ]] || fail "removing the package left: $(find "$root/usr")"
  fi
fi
echo "install test passed"
