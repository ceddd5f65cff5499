# Unity batches for the programs around the engine: the test programs and their support
# libraries, the data kit, the tools and the benchmarks. Each of their folders compiles as batches
# of up to KVZ_UNITY_PROGRAM_BATCH sources, each batch one translation unit, as the engine's layer
# libraries do (CMakeLists.txt): most of these sources parse the same engine and test framework
# headers, so a cold build spends most of its time parsing them again for every file. A cold
# compile of kvz_test_world, kvz_test_ui, kvz_datakit and kvz_bench (with kvz_test_support) at -j2
# without ccache took 288 s of CPU in 21 batches against 736 s in 143 compilations one by one
# (measured on a shared machine at a load of about 8, so the wall times, 360 s and 525 s, are rough).
#
# tests/, tools/ and bench/ include this file at the end of their CMakeLists.txt. The targets are
# found rather than named: every target of the including folder whose sources all lie under
# tests/, tools/ or bench/. So the game, the engine's libraries (src/) and the fuzz programs (fuzz/,
# each object with an entry point of its own name) keep their own compilation, and a program or
# support library added later is batched without a change here. KVZ_UNITY=OFF compiles every
# source alone.
set(KVZ_UNITY_PROGRAM_BATCH 8 CACHE STRING "Sources per unity batch of the tests, tools and benchmarks")

if(KVZ_UNITY)
  # The crash tests fault in functions of their own and read back their source lines: the file
  # keeps its own compilation with line tables.
  set(kvz_program_alone ${PROJECT_SOURCE_DIR}/tests/app/crash_faults.cpp)
  set_source_files_properties(${kvz_program_alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

  get_property(kvz_program_targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS kvz_program_targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(batched "")
    set(ours TRUE)
    foreach(source IN LISTS sources)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
      if(NOT path MATCHES "^(tests|tools|bench)/")
        set(ours FALSE)
        break()
      endif()
      if(path MATCHES "\\.cpp$" AND NOT source IN_LIST kvz_program_alone)
        list(APPEND batched ${path})
      endif()
    endforeach()
    list(LENGTH batched count)
    if(NOT ours OR count LESS 2)
      continue()
    endif()
    # A batch never mixes folders (tests/units and tests/units/classes are two), so that a batch's
    # files share their neighbours' headers and a conflict stays between files that belong
    # together.
    foreach(path IN LISTS batched)
      get_filename_component(folder ${path} DIRECTORY)
      string(MAKE_C_IDENTIFIER ${folder} key)
      list(APPEND kvz_unity_${target}_${key} ${path})
      list(LENGTH kvz_unity_${target}_${key} n)
      math(EXPR batch "(${n} - 1) / ${KVZ_UNITY_PROGRAM_BATCH}")
      set_source_files_properties(${PROJECT_SOURCE_DIR}/${path} PROPERTIES UNITY_GROUP ${key}_${batch})
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endforeach()
endif()
