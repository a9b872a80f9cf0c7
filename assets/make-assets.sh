#!/usr/bin/env bash
# Makes the built-in pictures with ImageMagick. Run by hand; its output is committed and the build only
# embeds the JPEG files, so neither ImageMagick nor the panorama source is needed to build.
#
#   assets/make-assets.sh [panorama source PNG]
#
# The source defaults to ../shared/assets/mars-husband-hill-2048x1024.png beside the repository.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
src=${1:-$repo/../shared/assets/mars-husband-hill-2048x1024.png}
fonts=${ORV_FONT_DIR:-/usr/share/fonts/truetype/liberation2}
sans=$fonts/LiberationSans-Regular.ttf
sans_bold=$fonts/LiberationSans-Bold.ttf

command -v convert >/dev/null || { echo "make-assets: ImageMagick's convert is needed" >&2; exit 1; }
[ -r "$src" ] || { echo "make-assets: no panorama source at $src" >&2; exit 1; }
for f in "$sans" "$sans_bold"; do
  [ -r "$f" ] || { echo "make-assets: font $f missing (fonts-liberation2)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every JPEG: 8-bit sRGB colour, no metadata (so a re-run gives the same bytes), quality 90.
baseline=(-strip -colorspace sRGB -type TrueColor -depth 8 -quality 90 -interlace none)
progressive=(-strip -colorspace sRGB -type TrueColor -depth 8 -quality 90 -interlace JPEG)

# ---- Panoramas ----------------------------------------------------------------------------------------
# The source's sky is transparent. Behind it goes a dusty Mars sky: dark brown at the zenith (top row),
# butterscotch at the horizon (around row 505 of 1024), with a whisper of noise against JPEG banding.
# Then the 2:1 equirectangular picture is stretched to a square texture, latitude over the full height.
convert \( -size 2048x300 gradient:'#4a2e22'-'#9a6a4c' \) \
        \( -size 2048x224 gradient:'#9a6a4c'-'#d2a781' \) \
        \( -size 2048x500 xc:'#d2a781' \) -append \
        -seed 1 -attenuate 0.1 +noise Gaussian \
        "$src" -compose over -composite -alpha off "$work/panorama.png"
convert "$work/panorama.png" -filter Lanczos -resize '2048x2048!' "${baseline[@]}" "$here/panorama_2048.jpg"
convert "$work/panorama.png" -filter Lanczos -resize '1024x1024!' "${baseline[@]}" "$here/panorama_1024.jpg"

# ---- Quality notices, 610x80 ---------------------------------------------------------------------------
# White ground; red headline, smaller grey line; Turkish first, then English.
notice() {  # notice <output> <Turkish headline> <Turkish line> <English headline> <English line>
  convert -size 610x80 xc:white -gravity north \
    -font "$sans_bold" -pointsize 14 -fill '#c8102e' -annotate +0+5 "$2" \
    -font "$sans" -pointsize 11 -fill '#5a5a5a' -annotate +0+23 "$3" \
    -font "$sans_bold" -pointsize 14 -fill '#c8102e' -annotate +0+43 "$4" \
    -font "$sans" -pointsize 11 -fill '#5a5a5a' -annotate +0+61 "$5" \
    "${baseline[@]}" "$1"
}
tr_line="Bilgisayarınızın yapılandırması veya ekran kartınızın OpenGL desteği yüksek çözünürlüğü desteklemiyor olabilir."
en_line="Your computer's configuration or your graphics card's OpenGL support may not support high resolution."
notice "$here/notice_medium.jpg" "OpenGL görüntü orta kalitede çalışıyor" "$tr_line" \
  "The OpenGL view runs in medium quality" "$en_line"
notice "$here/notice_low.jpg" "OpenGL görüntü düşük kalitede çalışıyor" "$tr_line" \
  "The OpenGL view runs in low quality" "$en_line"

# ---- Help picture, 650x286 -----------------------------------------------------------------------------
# A legend of the keys in two columns of key caps with their meaning in Turkish (dark) and English (grey).
# The settings window shows only the top 241 rows, so everything that matters ends above row 241; the
# rows below hold the panorama's credit.
draw=()
cap() {  # cap <x> <y> <width> <label> [fill] [label colour]: a key cap 22 px high, top-left at x,y
  local x=$1 y=$2 w=$3 label=$4 fill=${5:-'#f4f4f4'} ink=${6:-'#222222'}
  local x1=$((x + w - 1)) y1=$((y + 21))
  draw+=(-fill '#7a7a7a' -stroke none -draw "roundrectangle $x,$((y + 2)) $x1,$((y1 + 2)) 4,4")
  draw+=(-fill "$fill" -stroke '#6e6e6e' -strokewidth 1 -draw "roundrectangle $x,$y $x1,$y1 4,4")
  [ -n "$label" ] && draw+=(-stroke none -fill "$ink" -font "$sans_bold" -pointsize 11
                            -draw "text-anchor middle text $((x + w / 2)),$((y + 15)) '$label'")
  return 0
}
arrow_cap() {  # arrow_cap <x> <y> <up|down|left|right>: a 22x22 cap with a filled triangle
  local x=$1 y=$2 cx=$(($1 + 11)) cy=$(($2 + 11)) points
  cap "$x" "$y" 22 ""
  case $3 in
    up) points="$cx,$((cy - 5)) $((cx - 5)),$((cy + 4)) $((cx + 5)),$((cy + 4))" ;;
    down) points="$cx,$((cy + 5)) $((cx - 5)),$((cy - 4)) $((cx + 5)),$((cy - 4))" ;;
    left) points="$((cx - 5)),$cy $((cx + 4)),$((cy - 5)) $((cx + 4)),$((cy + 5))" ;;
    right) points="$((cx + 5)),$cy $((cx - 4)),$((cy - 5)) $((cx - 4)),$((cy + 5))" ;;
  esac
  draw+=(-stroke none -fill '#222222' -draw "polygon $points")
}
meaning() {  # meaning <x> <y> <Turkish> <English>: two lines beside a cap whose top is y
  draw+=(-stroke none -fill '#1e1e1e' -font "$sans_bold" -pointsize 12 -draw "text $1,$(($2 + 10)) '$3'")
  draw+=(-fill '#666666' -font "$sans" -pointsize 11 -draw "text $1,$(($2 + 23)) '$4'")
}

top=34 step=29
left_end=110 left_text=120     # caps end at left_end, flush against their meaning
right_end=448 right_text=458
row() { echo $((top + $1 * step)); }
key() {  # key <column end> <row> <width> <label> [fill]
  cap $(($1 - $3)) "$(row "$2")" "$3" "$4" "${5:-#f4f4f4}"
}

key $left_end 0 30 F1;  meaning $left_text "$(row 0)" "Yardım" "Help"
key $left_end 1 30 F9;  meaning $left_text "$(row 1)" "Geri" "Back"
key $left_end 2 30 F2;  meaning $left_text "$(row 2)" "En geniş açı" "Widest angle"
key $left_end 3 34 F10; meaning $left_text "$(row 3)" "Çıkış" "Exit"
y=$(row 4)
arrow_cap $((left_end - 97)) "$y" left; arrow_cap $((left_end - 72)) "$y" up
arrow_cap $((left_end - 47)) "$y" down; arrow_cap $((left_end - 22)) "$y" right
meaning $left_text "$y" "Görüntüyü çevir" "Turn the view"
key $left_end 5 30 F3;  meaning $left_text "$(row 5)" "Gerçek renkler" "True colours"

key $((right_end - 87)) 0 26 F4 '#8fd68f'; key $((right_end - 58)) 0 26 F5 '#f08a8a'
key $((right_end - 29)) 0 26 F6 '#8fb0f2'; key $right_end 0 26 F7 '#f3d55b'
meaning $right_text "$(row 0)" "Renkli ışık" "Coloured light"
key $right_end 1 30 F8;          meaning $right_text "$(row 1)" "Daha az ışık" "Less light"
key $right_end 2 46 Home;        meaning $right_text "$(row 2)" "Daha dar" "Tighter"
key $right_end 3 40 End;         meaning $right_text "$(row 3)" "Daha geniş" "Wider"
key $right_end 4 66 'Page Up';   meaning $right_text "$(row 4)" "Yakınlaştır" "Zoom in"
key $right_end 5 80 'Page Down'; meaning $right_text "$(row 5)" "Uzaklaştır" "Zoom out"

# The mouse: a small outline mouse beside one line of text, under both columns.
y=$(( $(row 6) + 2 )) mx=$((left_end - 14))
draw+=(-fill '#f4f4f4' -stroke '#6e6e6e' -strokewidth 1 -draw "roundrectangle $mx,$y $((mx + 13)),$((y + 19)) 6,6")
draw+=(-stroke '#6e6e6e' -draw "line $((mx + 6)),$((y + 1)) $((mx + 6)),$((y + 7))")
meaning $left_text "$y" "Fare görüntüyü çevirir, tekerlek yakınlaştırır" "The mouse turns the view, the wheel zooms"

convert -size 650x286 xc:'#fbfaf8' \
  -fill '#8a3b1e' -draw "rectangle 0,0 649,25" \
  -font "$sans_bold" -pointsize 14 -fill white -draw "text 14,18 'Tuşlar'" \
  -font "$sans" -pointsize 13 -fill '#f1d8c8' -draw "text 66,18 'Keys'" \
  -gravity northeast -font "$sans" -pointsize 11 -fill '#f1d8c8' -annotate +14+7 'Orvelanto Ekran Koruyucusu' \
  +gravity "${draw[@]}" \
  -fill '#e8d9cf' -draw "rectangle 0,262 649,262" \
  -gravity south -font "$sans" -pointsize 10 -fill '#8a8a8a' \
  -annotate +0+7 'Panorama: NASA/JPL-Caltech/Cornell, Spirit, Husband Hill (Gusev) · küresel eşleme / spherical mapping: Michael Smith' \
  "${progressive[@]}" "$here/help_picture.jpg"

# ---- Icon, 48x48 ---------------------------------------------------------------------------------------
# A small Mars: a patch of the panorama's ground on a disc, lit from the upper left, on black.
convert "$work/panorama.png" -crop 180x180+1180+540 +repage -resize 40x40! "$work/ground.png"
convert -size 40x40 radial-gradient:'#ffffff'-'#1a0a04' -distort SRT '14,12 1.9 0 14,12' "$work/light.png"
convert "$work/ground.png" "$work/light.png" -compose multiply -composite -modulate 125,115 "$work/lit.png"
convert -size 40x40 xc:black -fill white -draw "circle 19.5,19.5 19.5,0.5" "$work/disc.png"
convert -size 48x48 xc:black \
  \( "$work/lit.png" "$work/disc.png" -alpha off -compose copy_opacity -composite \) \
  -geometry +4+4 -compose over -composite -alpha off \
  -fill '#b0b0b0' -draw "point 3,6" -draw "point 44,41" -draw "point 41,3" \
  "${baseline[@]}" "$here/saver_icon.jpg"

identify "$here"/*.jpg
