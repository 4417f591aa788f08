# The screens' data, included by sample/CMakeLists.txt before the archives
# are packed: the menus' pages, the message box, the journal, the
# encyclopedia and the credits (their sprites, backgrounds, music and
# scripts), and the tests of the screens on the built game.
#
# The pictures are drawn for the game's 640 by 480 screen; sprites with
# sixteen frames are screen buttons (plain, lit, disabled, pressed, then the
# twelve frames of their opening). The screens place a sprite by its
# centre: each frame's offset is minus half its size, but for the journal's
# page buttons. Those buttons do not move their pictures (their items are
# made without the place-picture flag): a picture stays where its frames put
# it, so its offset is its place on the screen, the top-left corner of its
# widget, and its size fits in the widget's.
set(SCREEN_ART ${ART}/screens)
file(MAKE_DIRECTORY ${SCREEN_ART} ${CMN}/Jpg)

# A sprite Spr/NAME.SPR of COUNT frames that `sampleart ARGN` draws as
# SCREEN_ART/NAME_0.png .., each frame at offset X, Y.
function(screen_sprite name count x y)
  set(pictures)
  set(frames)
  math(EXPR last "${count} - 1")
  foreach(k RANGE ${last})
    list(APPEND pictures ${SCREEN_ART}/${name}_${k}.png)
    list(APPEND frames ${SCREEN_ART}/${name}_${k}.png@${x},${y})
  endforeach()
  add_custom_command(OUTPUT ${pictures} COMMAND ${SAMPLEART} ${ARGN} DEPENDS sampleart VERBATIM)
  add_custom_command(OUTPUT ${CMN}/Spr/${name}.SPR
    COMMAND ${HSPRITE} sprite ${CMN}/Spr/${name}.SPR ${frames}
    DEPENDS hsprite ${pictures} VERBATIM)
  set(cmn_files ${cmn_files} ${CMN}/Spr/${name}.SPR PARENT_SCOPE)
  set(screen_sprites ${screen_sprites} ${name}.SPR PARENT_SCOPE)
endfunction()

# name;width;height;colour;label[;x;y]
foreach(button
    "I_menu_bouton;200;28;8898B8;"
    "i_obj_to_start;60;40;605030;First;26;412"
    "i_obj_precedent;54;28;605030;Prev;295;36"
    "i_obj_suivant;55;31;605030;Next;291;369"
    "i_obj_to_end;60;40;605030;Last;106;413"
    "I_obj_quitter;110;40;703030;Close"
    "i_bd_bouton;64;32;703030;Close"
    "I_BD_Bouton_back;100;32;605030;Back"
    "I_BD_Bouton_To;100;32;605030;Forward")
  list(GET button 0 name)
  list(GET button 1 width)
  list(GET button 2 height)
  list(GET button 3 colour)
  list(GET button 4 label)
  list(LENGTH button fields)
  if(fields GREATER 6)
    list(GET button 5 x)
    list(GET button 6 y)
  else()
    math(EXPR x "-${width} / 2")
    math(EXPR y "-${height} / 2")
  endif()
  screen_sprite(${name} 16 ${x} ${y} button ${SCREEN_ART} ${name} ${width} ${height} ${colour} ${label})
endforeach()
# The message box's two buttons, which its screen stands a third of their
# height over the box's bottom edge: 40 clear rows above and below the 30 of
# the button keep it inside the box, its label still in its middle (the
# picture has no text of its own: a blank).
foreach(button "I_popup_oui;306040" "I_popup_non;703030")
  list(GET button 0 name)
  list(GET button 1 colour)
  screen_sprite(${name} 16 -55 -55 button ${SCREEN_ART} ${name} 110 30 ${colour} " " 40)
endforeach()
# The bars of the encyclopedia's chapter and sub-chapter tabs: frame 0 none
# lit, frame k the k-th tab.
foreach(name I_BD_Cartouche_Titre I_BD_Cartouche_Ss_Titre)
  screen_sprite(${name} 6 -320 -14 tabs ${SCREEN_ART} ${name} 640 28)
endforeach()
# One-frame panels: name;width;height;colour.
foreach(panel "I_popup_fond;300;150;D0C8B0" "I_BD_popup;129;200;C8B890" "I_volume_barre;196;12;505050"
              "I_volume_bouton;12;24;E0C030")
  list(GET panel 0 name)
  list(GET panel 1 width)
  list(GET panel 2 height)
  list(GET panel 3 colour)
  math(EXPR x "-${width} / 2")
  math(EXPR y "-${height} / 2")
  add_custom_command(OUTPUT ${SCREEN_ART}/${name}.png
    COMMAND ${SAMPLEART} panel ${SCREEN_ART}/${name}.png ${width} ${height} ${colour}
    DEPENDS sampleart VERBATIM)
  add_custom_command(OUTPUT ${CMN}/Spr/${name}.SPR
    COMMAND ${HSPRITE} sprite ${CMN}/Spr/${name}.SPR ${SCREEN_ART}/${name}.png@${x},${y}
    DEPENDS hsprite ${SCREEN_ART}/${name}.png VERBATIM)
  list(APPEND cmn_files ${CMN}/Spr/${name}.SPR)
  list(APPEND screen_sprites ${name}.SPR)
endforeach()
add_custom_command(OUTPUT ${SCREEN_ART}/I_Fond_cadreimagecrop.png
  COMMAND ${SAMPLEART} frame ${SCREEN_ART}/I_Fond_cadreimagecrop.png 287 317 605030 8
  DEPENDS sampleart VERBATIM)
add_custom_command(OUTPUT ${CMN}/Spr/I_Fond_cadreimagecrop.SPR
  COMMAND ${HSPRITE} sprite ${CMN}/Spr/I_Fond_cadreimagecrop.SPR ${SCREEN_ART}/I_Fond_cadreimagecrop.png@-143,-158
  DEPENDS hsprite ${SCREEN_ART}/I_Fond_cadreimagecrop.png VERBATIM)
list(APPEND cmn_files ${CMN}/Spr/I_Fond_cadreimagecrop.SPR)
list(APPEND screen_sprites I_Fond_cadreimagecrop.SPR)
# The screens' backgrounds (in the common archive) and the key card's
# picture (loose, quality folder).
foreach(picture "I_obj_background;604830; " "I_Fond_BaseDoc;304858; "
                "Credits0;A08030;The end" "Credits1;304870;Credits" "Credits2;603060;Credits")
  list(GET picture 0 name)
  list(GET picture 1 colour)
  list(GET picture 2 title)
  sample_art(${CMN}/Jpg/${name}.jpg screen 640 480 ${colour} ${title})
  list(APPEND cmn_files ${CMN}/Jpg/${name}.jpg)
endforeach()
sample_art(${GAME}/CMN/MED/Pic/card_key.jpg screen 240 260 E0C030 Key)
list(APPEND loose_files ${GAME}/CMN/MED/Pic/card_key.jpg)
# The credits' music, a WAV stream.
sample_art(${MED}/WAV/M_Credits.wav music)
list(APPEND med_files ${MED}/WAV/M_Credits.wav)
# The screens of the built game, run in process on SDL's dummy drivers:
# the menus' pages, the slots, the message box, the profiles, the journal,
# the encyclopedia, the printed card and the credits' score file.
if(HALCYTE_BUILD_TESTS)
  # A test program that runs the built game in its own process.
  # Further arguments are more test properties.
  function(sample_game_test name source timeout)
    add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/sample/${source})
    target_link_libraries(${name} PRIVATE halcyte_game halcyte_platform halcyte_host GTest::gtest
                          GTest::gtest_main Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE HALCYTE_SAMPLE_GAME_DIR="${GAME}"
                               HALCYTE_SAMPLE_CONFIG="${SRC}/config.ini")
    halcyte_target_options(${name})
    add_dependencies(${name} sample_game)
    gtest_discover_tests(${name} TEST_PREFIX sample_ DISCOVERY_TIMEOUT 300
                         PROPERTIES ${ARGN} TIMEOUT ${timeout} FIXTURES_REQUIRED halcyte_tmpdir
                         ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;TMPDIR=${HALCYTE_TEST_TMPDIR}")
  endfunction()
  sample_game_test(sample_screens_tests SampleScreensTest.cpp 120)
  # Every registered script function called by a script gone wrong in the
  # running game, under a small memory cap and a short budget. It runs alone
  # (its rows' bounds are of time and of the process's peak, which the rest
  # of the suite beside it stretched past five minutes on 15 cores).
  sample_game_test(sample_script_sweep_tests ScriptSweepTest.cpp 900 RUN_SERIAL TRUE)
  foreach(sprite IN LISTS screen_sprites)
    add_test(NAME sample_sprite_${sprite} COMMAND hsprite info ${CMN}/Spr/${sprite})
    set_tests_properties(sample_sprite_${sprite} PROPERTIES PASS_REGULAR_EXPRESSION "^sprite, version 1")
  endforeach()
endif()
