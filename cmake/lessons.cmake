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
function(lessons_read root)
  set(registry ${root}/lessons.json)
  file(READ ${registry} json)
  set(subsystems "")
  set(names "")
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
    endforeach()
  endforeach()
  set(LESSON_SUBSYSTEMS ${subsystems} PARENT_SCOPE)
  set(LESSON_NAMES ${names} PARENT_SCOPE)
  set(LESSON_REGISTRY ${registry} PARENT_SCOPE)
endfunction()
