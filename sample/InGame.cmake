# The in-game content of the sample: the pictures and sounds of the in-game
# interface (its bar, buttons, torch, reminders, the palette and gauges it
# builds hidden, its cursors), the key's frames, the desk's key, the torch's
# sounds and the dialogue's Ogg Vorbis voices. Included by CMakeLists.txt
# before the archives are packed: it appends to cmn_files, med_files and
# loc_files.

# A one-frame (or two-frame: plain, then lit) sprite of a labelled panel.
#   sample_panel_sprite(FILE WIDTH HEIGHT RRGGBB TEXT [LIT_RRGGBB])
# FILE is the name under the common archive's tree (Spr/...). WIDTH and
# HEIGHT are in the interface's design pixels (a 1024 by 768 screen), as its
# widgets are placed; the picture is drawn for the game's 640 by 480 screen
# (sprites are drawn in screen pixels, unscaled), five eighths of that. The
# interface places a sprite by its widget's centre, so each frame's offset
# is minus half its size.
function(sample_panel_sprite file width height colour text)
  get_filename_component(base ${file} NAME_WE)
  math(EXPR w "(${width} * 5 + 4) / 8")
  math(EXPR h "(${height} * 5 + 4) / 8")
  math(EXPR x "-${w} / 2")
  math(EXPR y "-${h} / 2")
  set(pictures ${ART}/ui_${base}.png)
  set(frames ${ART}/ui_${base}.png@${x},${y})
  add_custom_command(OUTPUT ${ART}/ui_${base}.png
    COMMAND ${SAMPLEART} panel ${ART}/ui_${base}.png ${w} ${h} ${colour} ${text}
    DEPENDS sampleart VERBATIM)
  if(ARGC GREATER 5)
    list(APPEND pictures ${ART}/ui_${base}-lit.png)
    list(APPEND frames ${ART}/ui_${base}-lit.png@${x},${y})
    add_custom_command(OUTPUT ${ART}/ui_${base}-lit.png
      COMMAND ${SAMPLEART} panel ${ART}/ui_${base}-lit.png ${w} ${h} ${ARGV5} ${text}
      DEPENDS sampleart VERBATIM)
  endif()
  add_custom_command(OUTPUT ${CMN}/${file}
    COMMAND ${HSPRITE} sprite ${CMN}/${file} ${frames}
    DEPENDS hsprite ${pictures} VERBATIM)
  set(cmn_files ${cmn_files} ${CMN}/${file} PARENT_SCOPE)
endfunction()

# A sprite of FRAMES frames of one sampleart shape (frame k drawn as SHAPE k),
# centred on its place: X, Y is minus half the shape's size in pixels.
function(sample_shape_sprite file shape frames x y)
  get_filename_component(base ${file} NAME_WE)
  set(pictures)
  set(placed)
  math(EXPR last "${frames} - 1")
  foreach(k RANGE ${last})
    add_custom_command(OUTPUT ${ART}/${base}${k}.png
      COMMAND ${SAMPLEART} sprite ${ART}/${base}${k}.png ${shape} ${k}
      DEPENDS sampleart VERBATIM)
    list(APPEND pictures ${ART}/${base}${k}.png)
    list(APPEND placed ${ART}/${base}${k}.png@${x},${y})
  endforeach()
  add_custom_command(OUTPUT ${CMN}/${file}
    COMMAND ${HSPRITE} sprite ${CMN}/${file} ${placed}
    DEPENDS hsprite ${pictures} VERBATIM)
  set(cmn_files ${cmn_files} ${CMN}/${file} PARENT_SCOPE)
endfunction()

# The bar and its buttons (design pixels of a 1024 by 768 screen). A label
# is drawn in the 10-pixel bitmap font on the 640 by 480 picture, so it must
# fit five eighths of the width: four letters on a 70-pixel button, two on
# the 40-pixel arrows.
sample_panel_sprite(Spr/inventaire.SPR 1024 147 302418 Inventory)
sample_panel_sprite(Spr/boutonzoom.SPR 70 64 405070 Zoom 6080B0)
sample_panel_sprite(Spr/basedoc.SPR 70 64 405070 Book 6080B0)
sample_panel_sprite(Spr/retourmenu.SPR 70 64 405070 Menu 6080B0)
sample_panel_sprite(Spr/goal.SPR 70 64 405070 Goal 6080B0)
sample_panel_sprite(Spr/i_inventaire_scroll_gauche.SPR 40 28 405070 <- 6080B0)
sample_panel_sprite(Spr/i_inventaire_scroll_droite.SPR 39 28 405070 -> 6080B0)
# The painter's palette, its pieces and the three gauges: the interface
# builds them hidden; the sample never opens them.
sample_panel_sprite(Spr/HTL1014014.SPR 383 226 604830 Palette)
foreach(piece HYL HXL HZL HVL HUL HWL HRL)
  sample_panel_sprite(Spr/${piece}1014014.SPR 40 40 806040 ${piece})
endforeach()
sample_panel_sprite(Spr/L_palette_jauge_S.SPR 475 64 304060 Palette)
sample_panel_sprite(Spr/C_jauge_propulseur_S.SPR 475 64 304060 Engine)
sample_panel_sprite(Spr/B_jauge_nucleus_S.SPR 475 64 304060 Nucleus)
# The panel behind the object in the hand's corner. The interface places it
# 67 by 67.5 screen pixels right of and below the corner's top left, whatever
# the resolution, so its offset brings it back to that corner; it covers the
# corner's 128 design pixels (80 screen pixels).
add_custom_command(OUTPUT ${ART}/ui_objetenmain.png
  COMMAND ${SAMPLEART} panel ${ART}/ui_objetenmain.png 80 80 202020 ""
  DEPENDS sampleart VERBATIM)
add_custom_command(OUTPUT ${CMN}/Spr/objetenmain.SPR
  COMMAND ${HSPRITE} sprite ${CMN}/Spr/objetenmain.SPR ${ART}/ui_objetenmain.png@-67,-67
  DEPENDS hsprite ${ART}/ui_objetenmain.png VERBATIM)
list(APPEND cmn_files ${CMN}/Spr/objetenmain.SPR)
# The torch (fifteen frames: the level 9 range) and the two reminders.
sample_shape_sprite(Spr/m_jauge_s.spr torch 15 -32 -64)
sample_shape_sprite(Spr/ibd0.SPR blink 4 -32 -32)
sample_shape_sprite(Spr/IGoal0.SPR blink 4 -32 -32)
# The cursors the interface takes: choices, workshop, zoom's way out.
foreach(cursor c_menu c_atelier C_ExitZoom)
  add_custom_command(OUTPUT ${CMN}/Spr/${cursor}.spr
    COMMAND ${HSPRITE} sprite ${CMN}/Spr/${cursor}.spr ${ART}/hand.png
    DEPENDS hsprite ${ART}/hand.png VERBATIM)
  list(APPEND cmn_files ${CMN}/Spr/${cursor}.spr)
endforeach()

# The key: frame 0 in the scene, 1 in the inventory, 2 its close-up in the
# zoom, each centred on its place; the desk's key, the same key lying where
# the desk's zone is.
foreach(shape key-zoom desk-key)
  add_custom_command(OUTPUT ${ART}/${shape}.png
    COMMAND ${SAMPLEART} sprite ${ART}/${shape}.png ${shape}
    DEPENDS sampleart VERBATIM)
endforeach()
add_custom_command(OUTPUT ${CMN}/Spr/key.spr
  COMMAND ${HSPRITE} sprite ${CMN}/Spr/key.spr ${ART}/key.png@-24,-24 ${ART}/key.png@-24,-24 ${ART}/key-zoom.png@-120,-120
  DEPENDS hsprite ${ART}/key.png ${ART}/key-zoom.png VERBATIM)
add_custom_command(OUTPUT ${CMN}/Spr/deskkey.spr
  COMMAND ${HSPRITE} sprite ${CMN}/Spr/deskkey.spr ${ART}/desk-key.png
  DEPENDS hsprite ${ART}/desk-key.png VERBATIM)
list(APPEND cmn_files ${CMN}/Spr/key.spr ${CMN}/Spr/deskkey.spr)

# The interface's own sounds, in its sound manager: the torch's, an object
# taken or put down, a press on the bar's Goals or Menu.
foreach(sound "N_Mon_Torche_bc;noise;2000" "N_Mon_AllumerTorche;tone;330;250" "N_Mon_EteindreTorche;tone;220;250"
              "AT_PrendreItem;tone;660;120" "AT_ClickMenu;tone;880;60")
  list(GET sound 0 name)
  list(GET sound 1 kind)
  list(SUBLIST sound 2 -1 args)
  sample_art(${MED}/WAV/${name}.wav ${kind} ${args})
  list(APPEND med_files ${MED}/WAV/${name}.wav)
endforeach()

# The dialogue's retorts: the in-game interface plays a retort's voice as
# "OGG\<sound>.ogg", <sound> being the text table's sound of the line.
foreach(id 042 044)
  add_custom_command(OUTPUT ${LOC}/OGG/dlg_${id}.ogg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LOC}/OGG
    COMMAND ${HSOUND} encode-ogg ${ART}/dlg_${id}.wav ${LOC}/OGG/dlg_${id}.ogg
    DEPENDS hsound ${ART}/dlg_${id}.wav VERBATIM)
  list(APPEND loc_files ${LOC}/OGG/dlg_${id}.ogg)
endforeach()

# The decors' frames and 3D scenes (db\<decor>.db) are made in Models.cmake.
