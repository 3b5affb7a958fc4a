# cmake -P tools/update-catalogue.cmake: remakes the catalogue of README.md
# from the README.md in each program's folder, the one source of every
# lesson's text. Each program's section is its README without its title, the
# headings two levels down.
cmake_minimum_required(VERSION 3.25)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(begin_mark "<!-- catalogue: made by tools/update-catalogue.cmake from each program's README.md -->")
set(end_mark "<!-- end of catalogue -->")

set(programs
  rectangle_lifecycle/rect_teardown rectangle_lifecycle/rect_ctor_pair
  rectangle_lifecycle/rect_clone rectangle_lifecycle/rect_self_ref
  rectangle_area/rect_area_basic rectangle_area/rect_area_list
  rectangle_area/rect_area_global rectangle_area/rect_area_heap
  polygon_inheritance/shape_family_1 polygon_inheritance/shape_family_2
  polygon_inheritance/shape_family_3 polygon_inheritance/shape_mixin
  argument_exercises/shape_area_menu argument_exercises/swap_calls
  argument_exercises/box_volume argument_exercises/deref_copy
  number_loops/parity_mean number_loops/parity_average number_loops/number_draw
)

set(catalogue "${begin_mark}\n")
foreach(program IN LISTS programs)
  file(READ "${root}/${program}/README.md" lesson)
  string(FIND "${lesson}" "\n" title_end)
  string(SUBSTRING "${lesson}" 0 ${title_end} title)
  math(EXPR body_start "${title_end} + 1")
  string(SUBSTRING "${lesson}" ${body_start} -1 body)
  # A task's check block is the lesson page's (web/tools/tasks.mjs), not
  # the reader's of the catalogue.
  while(TRUE)
    string(FIND "${body}" "\n  ```check " check_at)
    if(check_at EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${body}" ${check_at} -1 check_rest)
    string(FIND "${check_rest}" "\n  ```\n" check_end)
    if(check_end EQUAL -1)
      message(FATAL_ERROR "${program}/README.md: a check block without its end (\"  ```\")")
    endif()
    math(EXPR check_after "${check_at} + ${check_end} + 6")
    string(SUBSTRING "${body}" 0 ${check_at} check_head)
    string(SUBSTRING "${body}" ${check_after} -1 check_tail)
    set(body "${check_head}${check_tail}")
  endwhile()
  string(REPLACE "\n## " "\n#### " body "${body}")
  string(REGEX REPLACE "^# " "### " title "${title}")
  string(APPEND catalogue "\n${title}\n${body}")
endforeach()
string(APPEND catalogue "\n${end_mark}")

file(READ "${root}/README.md" readme)
string(FIND "${readme}" "${begin_mark}" first)
string(FIND "${readme}" "${end_mark}" last)
if(first EQUAL -1 OR last EQUAL -1)
  message(FATAL_ERROR "README.md has no catalogue marks")
endif()
string(LENGTH "${end_mark}" end_length)
math(EXPR after "${last} + ${end_length}")
string(SUBSTRING "${readme}" 0 ${first} head)
string(SUBSTRING "${readme}" ${after} -1 tail)
file(WRITE "${root}/README.md" "${head}${catalogue}${tail}")
list(LENGTH programs count)
message(STATUS "README.md: catalogue made from ${count} lessons")
