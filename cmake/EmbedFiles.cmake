# cmake -DOUTPUT=FILE.cpp -DFILES="a|b" -P EmbedFiles.cmake
# Writes the definition of standin::kPageFiles: each file's name and its
# bytes as a raw string literal. Run at build time, so an edited page file
# rebuilds the program.
set(body "// Written by cmake/EmbedFiles.cmake from the page files; do not edit.\n")
string(APPEND body "#include \"standin/live/page_files.h\"\n\nnamespace standin {\n\n")
string(APPEND body "const EmbeddedFile kPageFiles[] = {\n")
string(REPLACE "|" ";" FILES "${FILES}")
set(count 0)
foreach(file IN LISTS FILES)
  file(READ ${file} text)
  string(FIND "${text}" ")zevo_page\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string's end marker")
  endif()
  get_filename_component(name ${file} NAME)
  string(APPEND body "    {\"${name}\", R\"zevo_page(${text})zevo_page\"},\n")
  math(EXPR count "${count} + 1")
endforeach()
string(APPEND body "};\n\nconst std::size_t kPageFileCount = ${count};\n\n}  // namespace standin\n")
file(WRITE ${OUTPUT}.new "${body}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
