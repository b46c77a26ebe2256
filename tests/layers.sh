#!/usr/bin/env bash
# Checks the layering of the libraries: a file of a folder includes headers of its own folder and
# of the layers below it only, so that no include cycle between the stages can come back.
#
#   tests/layers.sh SRC_DIR
set -u
src=$1
# Each folder with the folders it may include, itself included.
declare -A allowed=(
  [text]="text"
  [rules]="text rules"
  [markup]="text rules markup"
  [stats]="text rules markup stats"
  [colorize]="text rules markup colorize"
  [run]="text rules markup stats colorize run"
  [suggest]="text rules markup colorize suggest"
  [index]="text rules markup stats colorize run index"
  [cli]="text rules markup stats colorize run suggest index cli"
  [ui]="text rules markup stats colorize run ui"
)
bad=0
checked=0
for folder in "${!allowed[@]}"; do
  [ -d "$src/$folder" ] || continue
  for file in "$src/$folder"/*.h "$src/$folder"/*.cpp; do
    [ -f "$file" ] || continue
    checked=$((checked + 1))
    while IFS= read -r included; do
      layer=${included%%/*}
      [ -n "${allowed[$layer]+set}" ] || continue  # not one of the project's folders
      case " ${allowed[$folder]} " in
        *" $layer "*) ;;
        *)
          echo "layers: ${file#"$src"/} includes $included, a layer above its own"
          bad=$((bad + 1))
          ;;
      esac
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
echo "layers: $checked files, $bad includes out of order"
[ "$checked" -gt 0 ] && [ "$bad" -eq 0 ]
