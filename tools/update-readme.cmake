# cmake -P tools/update-readme.cmake: remakes the table of the lessons in
# README.md, between its two marks, from lessons.json (the lessons and their
# order) and each lesson's README.md (its idea, the line under its title, and
# its line "Reads: .... Waits for a key: ...."). Each subsystem is a heading
# with its own README's line under its title, then a table of its lessons,
# numbered on across the subsystems as the lesson site numbers them.
#
# cmake -DOUTPUT=FILE -P tools/update-readme.cmake writes the table, marks and
# all, into FILE instead and leaves README.md as it is: the tests hold
# README.md to it (tests/readme_test.cpp).
cmake_minimum_required(VERSION 3.25)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include(${root}/cmake/lessons.cmake)
lessons_read(${root})

set(begin_mark "<!-- lessons: made by tools/update-readme.cmake from lessons.json and each lesson's README.md -->")
set(end_mark "<!-- end of lessons -->")

# The title of a README.md (its first line, without "# ") and its idea (the
# line under it, after an empty one), into TITLE and IDEA; its whole text
# into TEXT.
function(read_readme path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path}: no such file")
  endif()
  file(READ ${path} text)
  if(NOT text MATCHES "^# ([^\n]+)\n\n([^\n]+)\n")
    message(FATAL_ERROR "${path}: not a title, an empty line and a line of its idea")
  endif()
  set(TITLE "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(IDEA "${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(TEXT "${text}" PARENT_SCOPE)
endfunction()

set(table "${begin_mark}\n")
set(number 0)
foreach(subsystem IN LISTS LESSON_SUBSYSTEMS)
  read_readme(${root}/${subsystem}/README.md)
  string(APPEND table "\n### [${TITLE}](${subsystem}/README.md)\n\n${IDEA}\n\n")
  string(APPEND table "| | Lesson | The idea it teaches | Reads | Waits for a key |\n")
  string(APPEND table "|---|---|---|---|---|\n")
  foreach(lesson IN LISTS LESSON_NAMES)
    if(NOT LESSON_${lesson}_SUBSYSTEM STREQUAL subsystem)
      continue()
    endif()
    math(EXPR number "${number} + 1")
    set(path ${LESSON_${lesson}_PATH}/README.md)
    read_readme(${root}/${path})
    if(NOT TEXT MATCHES "\nReads: ([^\n]+)\\. Waits for a key: ([^\n]+)\\.\n")
      message(FATAL_ERROR "${path}: no line \"Reads: .... Waits for a key: ....\"")
    endif()
    string(APPEND table "| ${number} | [`${lesson}`](${path}) | ${IDEA} | ${CMAKE_MATCH_1} | ${CMAKE_MATCH_2} |\n")
  endforeach()
endforeach()

# The order for a first reading, each lesson with its number in the course.
string(APPEND table "\n### A first reading\n\n")
string(APPEND table "The numbers are the course's. Read for the first time, the lessons build on each other in this\norder, each with what it assumes:\n\n")
set(step 0)
foreach(lesson IN LISTS LESSON_FIRST_READING)
  math(EXPR step "${step} + 1")
  list(FIND LESSON_NAMES ${lesson} index)
  math(EXPR number "${index} + 1")
  set(assumes "")
  if(NOT LESSON_${lesson}_ASSUMES STREQUAL "")
    set(assumes ": assumes ${LESSON_${lesson}_ASSUMES}")
  endif()
  string(APPEND table "${step}. [`${lesson}`](${LESSON_${lesson}_PATH}/README.md) (lesson ${number})${assumes}.\n")
endforeach()
string(APPEND table "\n${end_mark}")

if(DEFINED OUTPUT)
  file(WRITE "${OUTPUT}" "${table}\n")
  return()
endif()

file(READ "${root}/README.md" readme)
string(FIND "${readme}" "${begin_mark}" first)
string(FIND "${readme}" "${end_mark}" last)
if(first EQUAL -1 OR last EQUAL -1)
  message(FATAL_ERROR "README.md has no marks of the lessons' table")
endif()
string(LENGTH "${end_mark}" end_length)
math(EXPR after "${last} + ${end_length}")
string(SUBSTRING "${readme}" 0 ${first} head)
string(SUBSTRING "${readme}" ${after} -1 tail)
file(WRITE "${root}/README.md" "${head}${table}${tail}")
list(LENGTH LESSON_NAMES count)
message(STATUS "README.md: the table of the ${count} lessons made")
