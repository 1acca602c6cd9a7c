#!/usr/bin/env bash
# Checks the .deb that cpack made in a build tree against the tree's install
# manifest: the package's name, version and dependencies, and that it holds
# exactly every program and page that an install puts in place (the pages
# compressed, each the built page), the copyright file and the changelog.
set -euo pipefail
build=$1
manifest=$build/kel-install-manifest.txt
fail() { echo "package check: $*"; exit 1; }
[ -f "$manifest" ] || fail "no $manifest; configure the build tree first"

files=() pages=()
while read -r kind value; do
  case $kind in
    package) package=$value ;;
    version) version=$value ;;
    depends) depends=$value ;;
    program) files+=("./usr/$value") ;;
    page) files+=("./usr/$value.gz"); pages+=("$value") ;;
  esac
done <"$manifest"

shopt -s nullglob
debs=("$build/${package}_${version}_"*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one ${package}_${version} package in $build, found ${#debs[@]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "$deb: package name is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "$deb: version is $(field Version)"
[ "$(field Depends)" = "$depends" ] || fail "$deb: depends on $(field Depends)"

files+=("./usr/share/doc/$package/copyright" "./usr/share/doc/$package/changelog.gz")

# Regular files only: the folders come with them.
contents=$(dpkg-deb -c "$deb" | awk '/^-/ { print $6 }' | sort)
wanted=$(printf '%s\n' "${files[@]}" | sort)
[ "$contents" = "$wanted" ] ||
  fail "$deb holds other files than expected:"$'\n'"$(diff <(echo "$wanted") <(echo "$contents"))"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
for page in "${pages[@]}"; do
  gzip -dc "$tmp/usr/$page.gz" | cmp -s - "$build/man/${page##*/}" ||
    fail "$deb: $page.gz is not the page built in $build/man"
done
echo "package $deb holds all ${#files[@]} files"
