#!/bin/sh
# Qt is included only by the kit's view, its tests, the window tests (input events, pictures) and the skins'
# screenshot test; ui/ and everything else reach it through the kit's own headers, and the view's public
# headers include no Qt header themselves.
set -u
root="$1"
qt_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]|Qt[A-Za-z]*/)'
found=$(grep -rlE "$qt_include" "$root" --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
          --exclude-dir=build --exclude-dir=.git |
        grep -v -e "^$root/kit/view/" -e "^$root/tests/kit_view/" -e "^$root/tests/ui/" -e "^$root/tests/resources/skin_screens_test.cpp$")
leaks=""
for header in form.h browser_control.h tray_icon.h folder_picker.h ui_application.h; do
  if grep -qE "$qt_include" "$root/kit/view/$header"; then
    leaks="$leaks $header"
  fi
done
if [ -n "$found" ] || [ -n "$leaks" ]; then
  echo "Qt headers outside the kit's view: $found"
  echo "public kit/view headers including Qt:$leaks"
  exit 1
fi
echo "no Qt header outside kit/view"
