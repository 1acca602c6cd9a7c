#!/usr/bin/env bash
# Checks the .deb that cpack made in a build tree against the tree's install
# manifest: the package's name, version and dependencies, and that it holds
# every program and page that an install puts in place.
set -euo pipefail
build=$1
manifest=$build/kel-install-manifest.txt
fail() { echo "package check: $*"; exit 1; }
[ -f "$manifest" ] || fail "no $manifest; configure the build tree first"

files=()
while read -r kind value; do
  case $kind in
    package) package=$value ;;
    version) version=$value ;;
    depends) depends=$value ;;
    program|page) files+=("./usr/$value") ;;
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

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in "${files[@]}"; do
  grep -qxF "$file" <<<"$contents" || fail "$deb lacks $file"
done
echo "package $deb holds all ${#files[@]} files"
