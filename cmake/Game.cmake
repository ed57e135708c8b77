# The game: one static library per subsystem folder, each named after its folder. A folder sees the engine,
# itself and the folders its dependency lines name (SEES); its headers see no more than it does, so an
# include against those lines fails to compile. The folders depend on each other in cycles (the loading
# scene starts the home and game scenes, which are scenes of the application shell), which CMake links as
# one group. `gamelayer` is all of them: what the desktop host, the game's test suites and the fuzzers link.
#
# CSingleton is the one helper every subsystem shares (it lives with the toolkit, which most of them may not
# see), so it has a root of its own.
hq_include_root(singleton guilib/Classes/gui/CSingleton.h OUT HQ_SINGLETON_ROOT)

set(HQ_GAME_FOLDERS)
# hq_game_folder(<folder> [SEES <folder>...]): the library of one subsystem folder.
function(hq_game_folder folder)
  cmake_parse_arguments(ARG "" "" "SEES" ${ARGN})
  hq_glob_sources(sources ${folder})
  add_library(${folder} STATIC ${sources})
  hq_include_root(${folder} ${folder} OUT root)
  target_include_directories(${folder} PUBLIC ${root} ${HQ_SINGLETON_ROOT})
  foreach(seen ${ARG_SEES})
    target_include_directories(${folder} PRIVATE ${HQ_INCLUDE_ROOTS}/${seen})
  endforeach()
  target_link_libraries(${folder} PUBLIC engine PRIVATE hq_warnings ${ARG_SEES})
  set(HQ_GAME_FOLDERS ${HQ_GAME_FOLDERS} ${folder} PARENT_SCOPE)
endfunction()

hq_game_folder(app SEES midi songdata game home guilib platform)
hq_game_folder(midi SEES songdata)
hq_game_folder(songdata SEES midi guilib platform)
hq_game_folder(game SEES app midi songdata home guilib platform)
hq_game_folder(home SEES app midi songdata game guilib platform)
hq_game_folder(guilib SEES app)
hq_game_folder(platform)

target_compile_definitions(app PUBLIC HQ_DATA_KEY=${HQ_DATA_KEY})
target_link_libraries(songdata PRIVATE hq_rapidjson)
target_link_libraries(guilib PRIVATE hq_tinyxml2)
target_link_libraries(platform PUBLIC hq_jni_headers)
set_property(TARGET ${HQ_GAME_FOLDERS} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)

add_library(gamelayer INTERFACE)
target_link_libraries(gamelayer INTERFACE ${HQ_GAME_FOLDERS})
