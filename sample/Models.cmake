# The decors' 3D scenes (db\<decor>.db) and the hall's panorama faces.
#
# Each decor's model is drawn by code (`sampleart model`: a Wavefront OBJ,
# its MTL and the pictures of its textured materials), turned into a .db
# scene by `hdata db-import` (meshes, materials, the textures as
# <model>_<key>.tga beside it), then `hdata db-build` adds the decor's own
# source (Db/<decor>.txt: its frames, where the decor's sprites and sounds
# go by entity id, and its lights) on top of it, the imported scene being
# the source's base. The textures go into the common archive's tga\ folder,
# where the engine's scene set-up looks for them.
#
# The hall's six panorama faces are the hall's scene drawn by `hscene
# render` through the software mesh path, 90 degrees each from the middle
# of the room, in hpano pack's order (z = +10, z = -10, up, down, x = -10,
# x = +10).
set(MODELS ${WORK}/models)
file(MAKE_DIRECTORY ${CMN}/db ${CMN}/tga)
set(HSCENE $<TARGET_FILE:hscene>)

# The textured materials of each model, as sampleart names them.
set(model_textures_Hall stone floor ceiling door wood marble frame book brass robe face)
set(model_textures_Garden grass hedge bark)
set(model_textures_Desk wood)
set(model_textures_Tower stone floor)
foreach(decor Hall Garden Desk Tower)
  string(TOLOWER ${decor} model)
  set(folder ${MODELS}/${model})
  set(pictures)
  set(textures)
  foreach(key IN LISTS model_textures_${decor})
    list(APPEND pictures ${folder}/${model}_${key}.png)
    list(APPEND textures ${folder}/${model}_${key}.tga)
  endforeach()
  add_custom_command(OUTPUT ${folder}/${model}.obj ${folder}/${model}.mtl ${pictures}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${SAMPLEART} model ${folder} ${model}
    DEPENDS sampleart VERBATIM)
  add_custom_command(OUTPUT ${folder}/${model}-model.db ${textures}
    COMMAND ${HDATA} db-import ${folder}/${model}.obj ${folder}/${model}-model.db
    DEPENDS hdata ${folder}/${model}.obj ${folder}/${model}.mtl ${pictures} VERBATIM)
  # The decor's source is built beside the imported scene it names as base.
  add_custom_command(OUTPUT ${folder}/${decor}.db
    COMMAND ${CMAKE_COMMAND} -E copy ${SRC}/Db/${decor}.txt ${folder}/${decor}.txt
    COMMAND ${HDATA} db-build ${folder}/${decor}.txt ${folder}/${decor}.db
    DEPENDS hdata ${SRC}/Db/${decor}.txt ${folder}/${model}-model.db VERBATIM)
  add_custom_command(OUTPUT ${CMN}/db/${decor}.db
    COMMAND ${CMAKE_COMMAND} -E copy ${folder}/${decor}.db ${CMN}/db/${decor}.db
    DEPENDS ${folder}/${decor}.db VERBATIM)
  list(APPEND cmn_files ${CMN}/db/${decor}.db)
  foreach(texture IN LISTS textures)
    get_filename_component(name ${texture} NAME)
    add_custom_command(OUTPUT ${CMN}/tga/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${texture} ${CMN}/tga/${name}
      DEPENDS ${texture} VERBATIM)
    list(APPEND cmn_files ${CMN}/tga/${name})
  endforeach()
endforeach()

# The hall's faces: yaw and pitch of each, in pack order (hscene turns the
# camera as hpano render does: yaw 90 faces +x, pitch 90 looks down).
set(hall_views 0:0 180:0 0:-90 0:90 -90:0 90:0)
set(k 0)
foreach(view IN LISTS hall_views)
  string(REPLACE ":" ";" view ${view})
  list(GET view 0 yaw)
  list(GET view 1 pitch)
  add_custom_command(OUTPUT ${ART}/hall_${k}.png
    COMMAND ${HSCENE} render ${MODELS}/hall/Hall.db ${ART}/hall_${k}.png --size 256x256
            --yaw ${yaw} --pitch ${pitch} --fov 90
    DEPENDS hscene ${MODELS}/hall/Hall.db VERBATIM)
  math(EXPR k "${k} + 1")
endforeach()
