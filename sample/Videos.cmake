# The sample's videos, included by CMakeLists.txt: sampleart draws each one's
# frames (its frame number readable in every picture), hvideo encode makes the
# Hnm file of them, with a sound that sampleart makes when the video has one.
# The videos are loose files of the common folder (CMN/CMN/Vid): the player
# opens a video by its path, never inside an archive. The scripted video's
# subtitle file lies beside it, where the subtitle table finds it through the
# file manager.
#
#   vid\vum.hnm     IX with APC sound   the first opening video
#   vid\talvor.hnm  JP                  the second opening video
#   vid\travel.hnm  XV with sound       the garden's gate to the tower
#   vid\film.hnm    IX with sound       started by the tower's script, with
#                                       the subtitles vid\film.srt
#   vid\news.hnm    JP                  the journal's entry of the tower
#
# All at eight frames a second, of 640 by 480 pictures, ten frames (sixteen
# for the film, which has three subtitle lines to show).
set(HVIDEO $<TARGET_FILE:hvideo>)
set(VIDEO_ART ${ART}/videos)
file(MAKE_DIRECTORY ${VIDEO_ART} ${GAME}/CMN/CMN/Vid)

#   sample_video(NAME CODEC FRAMES RRGGBB TITLE [SOUND_KIND SOUND_ARGS...])
function(sample_video name codec frames colour title)
  set(pictures)
  math(EXPR last "${frames} - 1")
  foreach(k RANGE ${last})
    if(k LESS 10)
      set(k 0${k})
    endif()
    list(APPEND pictures ${VIDEO_ART}/${name}_${k}.png)
  endforeach()
  add_custom_command(OUTPUT ${pictures}
    COMMAND ${SAMPLEART} movie ${VIDEO_ART} ${name} ${frames} ${colour} ${title}
    DEPENDS sampleart VERBATIM)
  set(sound)
  set(sound_file)
  if(ARGC GREATER 5)
    list(GET ARGN 0 kind)
    list(SUBLIST ARGN 1 -1 args)
    set(sound_file ${VIDEO_ART}/${name}.wav)
    add_custom_command(OUTPUT ${sound_file}
      COMMAND ${SAMPLEART} ${kind} ${sound_file} ${args}
      DEPENDS sampleart VERBATIM)
    set(sound --sound ${sound_file})
  endif()
  set(out ${GAME}/CMN/CMN/Vid/${name}.hnm)
  add_custom_command(OUTPUT ${out}
    COMMAND ${HVIDEO} encode ${out} --codec ${codec} --fps 8 ${sound} ${pictures}
    DEPENDS hvideo ${pictures} ${sound_file} VERBATIM)
  set(loose_files ${loose_files} ${out} PARENT_SCOPE)
endfunction()

sample_video(vum ix 10 305080 Halcyte tone 440 1250)
sample_video(talvor jp 10 803050 "A sample game")
sample_video(travel xv 10 307040 "To the tower" noise 1250)
sample_video(film ix 16 504060 "The tower's film" tone 660 2000)
sample_video(news jp 10 605020 "News of the tower")
add_custom_command(OUTPUT ${GAME}/CMN/CMN/Vid/film.srt
  COMMAND ${CMAKE_COMMAND} -E copy ${SRC}/Vid/film.srt ${GAME}/CMN/CMN/Vid/film.srt
  DEPENDS ${SRC}/Vid/film.srt VERBATIM)
list(APPEND loose_files ${GAME}/CMN/CMN/Vid/film.srt)
# The journal's picture of the tower's entry: a panel that asks for a
# click (the journal lays it out by its top-left corner).
add_custom_command(OUTPUT ${VIDEO_ART}/news-picture.png
  COMMAND ${SAMPLEART} panel ${VIDEO_ART}/news-picture.png 160 100 605020 "Watch the film"
  DEPENDS sampleart VERBATIM)
add_custom_command(OUTPUT ${CMN}/Spr/news.SPR
  COMMAND ${HSPRITE} sprite ${CMN}/Spr/news.SPR ${VIDEO_ART}/news-picture.png
  DEPENDS hsprite ${VIDEO_ART}/news-picture.png VERBATIM)
list(APPEND cmn_files ${CMN}/Spr/news.SPR)
