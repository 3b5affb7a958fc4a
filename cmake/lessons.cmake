# The lessons, as lessons.json at the top of the repository lists them: the
# subsystems in their order, each a folder of lesson folders, and the lessons
# in theirs. Included by the build and by the scripts of tools/ (cmake -P).
#
#   lessons_read(ROOT)
#
# sets, in the caller's scope:
#   LESSON_SUBSYSTEMS          the subsystems' folders, in order
#   LESSON_NAMES               every lesson's name, in order (its folder's name)
#   LESSON_<name>_SUBSYSTEM    the folder of the lesson's subsystem
#   LESSON_<name>_PATH         subsystem/name, its folder in the repository
#   LESSON_<name>_KEY_WAIT     ON when the program waits for a key, else OFF
#   LESSON_REGISTRY            the registry's path, for CMAKE_CONFIGURE_DEPENDS
#   LESSON_FIRST_READING       every lesson's name once, in the order suggested
#                              for a first reading (the numbers stay the course's):
#                              by each lesson's "firstReading", its place there,
#                              then the lessons without one, in the course's order
#   LESSON_<name>_ASSUMES      what the lesson assumes, as that order says it
#                              ("assumes"; empty where it says nothing)
function(lessons_read root)
  set(registry ${root}/lessons.json)
  file(READ ${registry} json)
  set(subsystems "")
  set(names "")
  set(placed "") # "PLACE:name" of the lessons with a place in the first reading
  set(unplaced "")
  set(places "")
  string(JSON subsystem_count LENGTH "${json}" subsystems)
  math(EXPR subsystem_last "${subsystem_count} - 1")
  foreach(s RANGE ${subsystem_last})
    string(JSON subsystem GET "${json}" subsystems ${s} folder)
    list(APPEND subsystems ${subsystem})
    string(JSON lesson_count LENGTH "${json}" subsystems ${s} lessons)
    math(EXPR lesson_last "${lesson_count} - 1")
    foreach(l RANGE ${lesson_last})
      string(JSON name GET "${json}" subsystems ${s} lessons ${l} name)
      if(NOT name MATCHES "^[a-z][a-z0-9_]*$")
        message(FATAL_ERROR "lessons.json: \"${name}\" is no lesson's name (small letters, digits and _)")
      endif()
      if(name IN_LIST names)
        message(FATAL_ERROR "lessons.json: ${name} is listed twice")
      endif()
      if(NOT EXISTS ${root}/${subsystem}/${name}/main.cpp)
        message(FATAL_ERROR "lessons.json: ${subsystem}/${name} has no main.cpp")
      endif()
      string(JSON key_wait ERROR_VARIABLE no_key_wait GET "${json}" subsystems ${s} lessons ${l} keyWait)
      if(no_key_wait)
        set(key_wait OFF)
      endif()
      list(APPEND names ${name})
      set(LESSON_${name}_SUBSYSTEM ${subsystem} PARENT_SCOPE)
      set(LESSON_${name}_PATH ${subsystem}/${name} PARENT_SCOPE)
      if(key_wait)
        set(LESSON_${name}_KEY_WAIT ON PARENT_SCOPE)
      else()
        set(LESSON_${name}_KEY_WAIT OFF PARENT_SCOPE)
      endif()
      string(JSON assumes ERROR_VARIABLE no_assumes GET "${json}" subsystems ${s} lessons ${l} assumes)
      if(no_assumes)
        set(assumes "")
      endif()
      set(LESSON_${name}_ASSUMES "${assumes}" PARENT_SCOPE)
      string(JSON place ERROR_VARIABLE no_place GET "${json}" subsystems ${s} lessons ${l} firstReading)
      if(no_place)
        list(APPEND unplaced ${name})
        continue()
      endif()
      if(NOT place MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "lessons.json: ${name}'s firstReading is no place (1, 2, ...)")
      endif()
      if(place IN_LIST places)
        message(FATAL_ERROR "lessons.json: two lessons have the place ${place} in the first reading")
      endif()
      list(APPEND places ${place})
      # Sortable: the place with leading zeros, then the name.
      string(LENGTH "${place}" digits)
      math(EXPR pad "6 - ${digits}")
      string(REPEAT "0" ${pad} zeros)
      list(APPEND placed "${zeros}${place}:${name}")
    endforeach()
  endforeach()
  # The first reading: the lessons that give their place in it, by their
  # places (each place once), then the others.
  list(SORT placed)
  set(reading "")
  foreach(entry IN LISTS placed)
    string(REGEX REPLACE "^[0-9]+:" "" name "${entry}")
    list(APPEND reading ${name})
  endforeach()
  list(APPEND reading ${unplaced})
  set(LESSON_FIRST_READING ${reading} PARENT_SCOPE)
  set(LESSON_SUBSYSTEMS ${subsystems} PARENT_SCOPE)
  set(LESSON_NAMES ${names} PARENT_SCOPE)
  set(LESSON_REGISTRY ${registry} PARENT_SCOPE)
endfunction()
