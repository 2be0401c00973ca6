# SPDX-License-Identifier: Apache-2.0
# Lists the dynamic symbols libvarno.so defines and checks them: the API is
# there, and nothing of the library's insides is (unnamed namespaces, the
# platform helpers, the reader's payload decoders and byte cursor, private
# helpers of the writer). Run as cmake -DLIBRARY=... -P exported_symbols.cmake.
execute_process(COMMAND nm -D --defined-only -C "${LIBRARY}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm could not list ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(exported)
foreach(line ${lines})
  string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" name "${line}")
  list(APPEND exported "${name}")
endforeach()
list(LENGTH exported count)
message(STATUS "${count} exported symbols")

foreach(wanted
    "varno::libraryVersion()"
    "varno::reader::openDrawing(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, varno::reader::OpenedDrawing&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&)"
    "varno::reader::Drawing::open(unsigned char const*, unsigned long, varno::reader::Drawing&, varno::reader::ReadError&)"
    "varno::reader::RecordCursor::next(varno::reader::Record&)"
    "varno::DrawingFileWriter::save(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)"
    "varno::elementFromRecord(varno::reader::Record const&)"
    "varno::createElement(int)"
    "typeinfo for varno::Element"
    "vtable for varno::TextElement")
  list(FIND exported "${wanted}" at)
  if(at LESS 0)
    message(SEND_ERROR "not exported: ${wanted}")
  endif()
endforeach()

foreach(name ${exported})
  if(name MATCHES "anonymous namespace|varno::platform|decodePayload|ByteCursor|varno::dump|varno::cli"
     OR name MATCHES "^varno::reader::(decimal|cString|hasNul)")
    message(SEND_ERROR "exported but internal: ${name}")
  endif()
  # Every other symbol is of the varno namespace or an instantiation of a
  # standard template that the API's inline code uses (weak, shared with
  # every program that instantiates it too).
  if(NOT name MATCHES "varno::" AND NOT name MATCHES "std::|__gnu_cxx::" AND NOT name MATCHES "^_(init|fini)$")
    message(SEND_ERROR "exported and not of the library: ${name}")
  endif()
endforeach()
