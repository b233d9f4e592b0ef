#!/bin/bash
# debian_packages.sh SOURCE_DIR WORK_DIR [--no-check]
# Builds the Debian packages from a copy of the source tree (what git tracks
# and what is new, not the build trees) with dpkg-buildpackage -b -us -uc,
# runs lintian over them (errors fail), and checks each package's files
# against tests/distro/packages/<package>.list: every file matches a pattern
# of its package, every pattern matches a file. --no-check only builds.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$2
check=1
[ "${3:-}" = "--no-check" ] && check=0
fail() { echo "debian packages: $*" >&2; exit 1; }

version=$(sed -n '1s/^sorevan (\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")
project_version=$(sed -n 's/^project(Sorevan VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$version" = "$project_version" ] || fail "debian/changelog is at $version, the project at $project_version"

rm -rf "$work"
mkdir -p "$work/src"
(cd "$source_dir" && git ls-files -co --exclude-standard -z) |
    (cd "$source_dir" && xargs -0 cp --parents -t "$work/src" 2>/dev/null || true)
[ -f "$work/src/debian/rules" ] || fail "copying the source tree failed"
(cd "$work/src" && dpkg-buildpackage -b -us -uc -j"${SOREVAN_JOBS:-2}" >"$work/build.log" 2>&1) ||
    { tail -60 "$work/build.log" >&2; fail "dpkg-buildpackage failed (log: $work/build.log)"; }
changes=$(ls "$work"/sorevan_*.changes)
echo "built:" && ls "$work"/*.deb

[ $check -eq 1 ] || exit 0

# lintian: no error (warnings are listed, not fatal).
lintian --fail-on error --suppress-tags-from-file /dev/null "$changes" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian found errors"; }
cat "$work/lintian.log"

lists="$source_dir/tests/distro/packages"
for deb in "$work"/*.deb; do
    package=$(dpkg-deb -f "$deb" Package)
    case $package in *-dbgsym) continue ;; esac
    [ -f "$lists/$package.list" ] || fail "no file list for the package $package ($lists/$package.list)"
    mapfile -t patterns < <(grep -v '^#' "$lists/$package.list" | sed '/^$/d')
    mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||')
    for file in "${files[@]}"; do
        matched=0
        for pattern in "${patterns[@]}"; do
            # shellcheck disable=SC2053
            [[ $file == $pattern ]] && { matched=1; break; }
        done
        [ $matched -eq 1 ] || fail "$package has $file, which its list does not name"
    done
    for pattern in "${patterns[@]}"; do
        found=0
        for file in "${files[@]}"; do
            # shellcheck disable=SC2053
            [[ $file == $pattern ]] && { found=1; break; }
        done
        [ $found -eq 1 ] || fail "$package lacks $pattern"
    done
done
for list in "$lists"/*.list; do
    package=$(basename "$list" .list)
    ls "$work/${package}_"*.deb >/dev/null 2>&1 || fail "the package $package was not built"
done

# A distribution's build exports the public API alone: no internal class.
extract=$(mktemp -d)
trap 'rm -rf "$extract"' EXIT
dpkg-deb -x "$work"/libsorevan0_*.deb "$extract"
library=$(ls "$extract"/usr/lib/*/libLx6People.so.0)
symbols=$(nm -D --defined-only -C "$library")
internal=$(grep -E ' (MetaContact|MetaContactProxy|PersonRows)::' <<<"$symbols" | head -3 || true)
[ -z "$internal" ] || fail "libLx6People exports internal classes: $internal"
grep -q ' Sorevan::PersonsModel::' <<<"$symbols" || fail "libLx6People does not export Sorevan::PersonsModel"
echo "packages and their files as listed; lintian without errors"
