# Turns every resources/sounds/NNN-name.wav into a byte array of a generated
# C++ file, keyed by its resource number NNN, so that the program carries its
# sounds with it and needs no file at run time.
# Usage: cmake -DSOUND_DIR=folder -DOUTPUT=file.cpp -P EmbedSounds.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOUND_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "EmbedSounds.cmake needs SOUND_DIR and OUTPUT")
endif()

file(GLOB sounds "${SOUND_DIR}/*.wav")
list(SORT sounds)
set(arrays "")
set(entries "")
set(numbers "")
foreach(sound ${sounds})
  get_filename_component(name "${sound}" NAME)
  if(NOT name MATCHES "^([0-9]+)-[^/]*\\.wav$")
    message(FATAL_ERROR "${name}: a sound file is named NNN-name.wav, NNN its resource number")
  endif()
  set(number ${CMAKE_MATCH_1})
  math(EXPR number "${number}")
  if(number IN_LIST numbers)
    message(FATAL_ERROR "${name}: two sound files for resource ${number}")
  endif()
  list(APPEND numbers ${number})
  file(READ "${sound}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
         "\\1\n    " hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(STRIP "${bytes}" bytes)
  string(APPEND arrays "// ${name}\nconst unsigned char kSound${number}[] = {\n    ${bytes}\n};\n")
  string(APPEND entries "        {${number}, kSound${number}, sizeof kSound${number}},\n")
endforeach()

if(entries)
  set(table "    static const CEmbeddedSound table[] = {\n${entries}    };\n    return table;")
else()
  set(table "    return {};")
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT
"// Generated at build time from resources/sounds by EmbedSounds.cmake.
#include \"audio/CSoundResources.h\"

namespace {

@arrays@
}  // namespace

std::span<const CEmbeddedSound> EmbeddedSoundTable() {
@table@
}
")
