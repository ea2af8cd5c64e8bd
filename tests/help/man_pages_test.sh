#!/bin/sh
# Every manual page renders with groff and man without a single warning, and
# every program has one, under the name it is installed as. The pages say
# what each program reads, and the suite's page stands on its own for someone
# who has only the package.
#   sh man_pages_test.sh MAN_DIR
set -eu
dir=${1:?usage: man_pages_test.sh MAN_DIR}
status=0
for program in vdirrun vfind vdelbut vflag vdups vrep vglobal vask vshell vantorelware-setup; do
  [ -f "$dir/$program.1" ] || { echo "FAILED: $program.1 is missing"; status=1; }
done
[ -f "$dir/vantorelware.7" ] || { echo "FAILED: vantorelware.7 is missing"; status=1; }
for page in "$dir"/*.1 "$dir"/*.7; do
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1 || echo "groff failed")
  if [ -n "$warnings" ]; then
    echo "FAILED: $page: $warnings"
    status=1
  fi
  if command -v man >/dev/null 2>&1; then
    text=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 | col -b 2>/dev/null || true)
    printf '%s\n' "$text" | grep -q '^NAME' || { echo "FAILED: man -l $page shows no NAME"; status=1; }
    if printf '%s\n' "$text" | grep -q 'warning:'; then
      echo "FAILED: man -l $page: $(printf '%s\n' "$text" | grep 'warning:')"
      status=1
    fi
  fi
done
# Every page's header names the one version of the suite, the hand-written
# suite page's too.
versions=$(for page in "$dir"/*.1 "$dir"/*.7; do sed -n '1s/^\.TH .* "Vantorelware \([^"]*\)" .*/\1/p' "$page"; done | sort -u)
[ -n "$versions" ] && [ "$(printf '%s\n' "$versions" | wc -l)" = 1 ] ||
  { echo "FAILED: the pages' headers name the versions: $versions"; status=1; }
# The text of a page's section, as man shows it.
section() {
  MANWIDTH=200 man -l "$dir/$1" 2>/dev/null | col -b | awk -v name="$2" '
    /^[A-Z][A-Z ]*$/ { inside = ($0 == name); next }
    inside { print }'
}
if command -v man >/dev/null 2>&1; then
  # SETUP writes the configuration file and prints nothing: it reads only the
  # drives.
  environment=$(section vantorelware-setup.1 ENVIRONMENT | awk 'NF == 1 { print $1 }' | tr '\n' ' ')
  [ "$environment" = "VDRIVES " ] || { echo "FAILED: vantorelware-setup.1 lists the environment: $environment"; status=1; }
  # Every page names the options that every program takes.
  for page in "$dir"/*.1; do
    options=$(section "$(basename "$page")" OPTIONS)
    for option in '/?, --help' '--version'; do
      printf '%s\n' "$options" | grep -qF -- "$option" ||
        { echo "FAILED: $(basename "$page") does not list $option: $options"; status=1; }
    done
  done
  # VASK reads no switches.
  if section vask.1 OPTIONS | grep -q '/[MZ]'; then
    echo "FAILED: vask.1 lists switches: $(section vask.1 OPTIONS)"
    status=1
  fi
  if section vask.1 SYNOPSIS | grep -q 'switches'; then
    echo "FAILED: vask.1's synopsis takes switches: $(section vask.1 SYNOPSIS)"
    status=1
  fi
  for page in vantorelware-setup.1 vshell.1; do
    if section "$page" "EXIT STATUS" | grep -q 'paging prompt'; then
      echo "FAILED: $page lists Q at a paging prompt"
      status=1
    fi
  done
  suite=$(MANWIDTH=200 man -l "$dir/vantorelware.7" 2>/dev/null | col -b)
  # The source tree's directories and files, and its make targets.
  for pointer in '(^|[ (`])lib/' 'walker/' 'docs/' 'README\.md' 'make (run|test|install|deb)'; do
    if printf '%s\n' "$suite" | grep -qE "$pointer"; then
      echo "FAILED: vantorelware.7 points at $pointer, which the package does not have"
      status=1
    fi
  done
  for program in vfind vdirrun vdups vdelbut vflag vrep vglobal vask vshell vantorelware-setup \
                 VTOOLS VDRIVES VPRINTER VTHREADS COMSPEC /etc/vantorelware/vtools.cfg; do
    printf '%s\n' "$suite" | grep -qF -- "$program" || { echo "FAILED: vantorelware.7 does not name $program"; status=1; }
  done
fi
[ "$status" = 0 ] && echo "PASSED: every page renders without a warning"
exit $status
