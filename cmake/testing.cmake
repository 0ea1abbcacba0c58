# Unit tests sit beside the code as src/**/*_test.cpp and build into one program; ctest lists
# every test case on its own (discovered when ctest runs, so sanitizer builds stay cheap).
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB_RECURSE UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*_test.cpp)
set(OSTREVANE_UNIT_FILTER "*")
if(CMAKE_CROSSCOMPILING)
  # Suites that stay on Linux, and why:
  #   text_test               its reference is glibc's iconv
  #   thread_test             forks and limits the process (fork, setrlimit)
  #   crypto_primitives_test  forks a child to watch the missing-random-source path
  #   ini_test                crudini through popen, built locales, file-size limits, symbolic
  #                           links (ini_replace_test covers saving over a file on Windows)
  #   settings_test           symbolic links, real paths and permission bits
  #   screenshot_test         a file-size limit makes the disk fill up mid-file
  foreach(linux_only text_test thread_test crypto_primitives_test ini_test settings_test screenshot_test)
    list(FILTER UNIT_TEST_SOURCES EXCLUDE REGEX "/${linux_only}\\.cpp$")
  endforeach()
  # Cases that stay on Linux, and why:
  #   their reference runs a Linux program (python3 with numpy, PIL or mido, sox, midicsv,
  #   pamtotga, crudini, the local server's tables) through popen on
  #   files in the temporary folder, whose Windows paths that program cannot open
  #   the backend-selection cases assume a system without d3d9.dll and ddraw.dll; Windows
  #   (and wine) has both
  set(linux_only_cases
      ChatEditDistance.MatchesAPlainReference Environment.DayMatchesTheReference
      Environment.ViewDistanceMatchesTheReference KeybindProfileTest.SavedBindingsReadBackThroughTheIniReaderAndCrudini
      Lighting.MatchesAnIndependentTranscriptionOfTheIntegerRules Mat4.InverseMatchesNumpyInDoublePrecision
      Mixer.TwoVoicesMixLikeSoxAndNumpy ModelLight.MatchesAnIndependentTranscriptionOfTheIntegerRules
      MoveTrack.AJumpOfMoreThanTwoUnitsEmptiesTheBufferButNearbyEntitiesGlide
      MoveTrack.HalfASecondOfSilenceShowsStandingAtTheNewestSample MoveTrack.HeadingTurnsTheShortWayThroughOneEighty
      MoveTrack.OneLongGapAddsJitterAndAlternatingIntervalsDoNot MoveTrack.RandomStreamsAgreeWithTheModel
      MoveTrack.RegularSamplesSettleBehindTheNewestWithTheFactorBackAtOne TexturePrepare.MipChainsMatchNumpy
      Triangle.ClosestPointsMatchNumpy Triangle.SegmentClosestPointsAndNormalsMatchNumpy
      UiAnchor.PlacementMatchesTheTableAndTheInverseIsExact UiDraw.DrawOrderMatchesSortedEntries
      UiDraw.QuadsAndNinePatchesMatchTheModel UiList.OffsetsAndFractionsMatchAModel
      RenderFrontEnd.BackendSelectionFollowsKindAndAvailableLibraries RenderFrontEnd.BuiltInBackendsOnThisSystem
      Definitions.TheLocalServersBreadReadsAsItsFields
      Lights.TheOrderMatchesAFloat32TranscriptionInNumpy EffectProjectile.PathTangentAndLightMatchANumpyTranscription
      AnimFootfalls.RandomHeightRunsMatchANumpyTranscription SkyStages.MatchAnIndependentTranscriptionByteForByte
      DispatchSchemas.* TgaFixtures.* MusicReference.* MidiStreamReference.* SoundReference.*)
  list(JOIN linux_only_cases ":" linux_only_cases)
  set(OSTREVANE_UNIT_FILTER "-${linux_only_cases}")
endif()
add_executable(unit_tests ${UNIT_TEST_SOURCES})
if(CMAKE_CROSSCOMPILING AND EXISTS /usr/include/glm)
  # GLM, the math tests' reference, is headers alone: the host's copy serves every target.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-headers)
  file(CREATE_LINK /usr/include/glm ${CMAKE_BINARY_DIR}/host-headers/glm SYMBOLIC)
  target_include_directories(unit_tests SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/host-headers)
endif()
target_link_libraries(unit_tests PRIVATE test_support GTest::gtest GTest::gtest_main GTest::gmock ZLIB::ZLIB)
target_compile_definitions(unit_tests PRIVATE OSTREVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               OSTREVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
# The content the tools built (build/content): the host build's, which a cross build reads
# through wine's drive for the host's root folder.
if(CMAKE_CROSSCOMPILING)
  target_compile_definitions(unit_tests PRIVATE OSTREVANE_HOST_BINARY_DIR="Z:${OSTREVANE_HOST_BUILD}")
else()
  target_compile_definitions(unit_tests PRIVATE OSTREVANE_HOST_BINARY_DIR="${CMAKE_BINARY_DIR}")
endif()
if(CMAKE_CROSSCOMPILING)
  # Under wine every process start costs a good part of a second, so the cases are not run one
  # program each: the program runs in a few shards that ctest spreads over the cores.
  set(OSTREVANE_UNIT_SHARDS 4)
  math(EXPR last_shard "${OSTREVANE_UNIT_SHARDS} - 1")
  foreach(shard RANGE ${last_shard})
    add_test(NAME unit_tests.shard${shard} COMMAND unit_tests --gtest_filter=${OSTREVANE_UNIT_FILTER})
    set_tests_properties(unit_tests.shard${shard} PROPERTIES LABELS unit TIMEOUT 900
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${OSTREVANE_UNIT_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
else()
  gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS unit TIMEOUT 300)
endif()

# Everything the tests labelled "unit" run: the sanitizer builds make only this, not the game,
# the loopback programs and the harnesses that only integration and end-to-end tests use.
# tests/ and fuzz/ add their unit-labelled programs to it.
add_custom_target(unit_programs)
add_dependencies(unit_programs unit_tests)
