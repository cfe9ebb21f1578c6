# The Windows install tree, one architecture per build:
#   x86/ or x64/   Tolvek.dll, Tolvek.tlb, Tolvek.manifest, ravix-term.exe
#   include/       Tolvek_h.h and Tolvek_i.c, for early binding from C and C++
#   examples/, docs/, README.md
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TOLVEK_ARCH_DIR x64)
  set(TOLVEK_MANIFEST_ARCH amd64)
else()
  set(TOLVEK_ARCH_DIR x86)
  set(TOLVEK_MANIFEST_ARCH x86)
endif()

# The manifest's ids come from Tolvek.idl, the one place they are written.
function(tolvek_idl_uuid variable declaration)
  file(READ ${PROJECT_SOURCE_DIR}/automation/Tolvek.idl idl)
  string(REGEX MATCH "uuid\\(([0-9A-Fa-f-]+)\\)[^]]*\\][ \t\r\n]*${declaration}" found "${idl}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "Tolvek.idl: no uuid for '${declaration}'")
  endif()
  string(TOUPPER ${CMAKE_MATCH_1} uuid)
  set(${variable} ${uuid} PARENT_SCOPE)
endfunction()

if(TARGET TolvekDll)
  tolvek_idl_uuid(TOLVEK_LIBID "library Tolvek")
  tolvek_idl_uuid(TOLVEK_IID "interface _TolvekRavix")
  tolvek_idl_uuid(TOLVEK_CLSID "coclass TolvekRavix")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/automation/Tolvek.idl)

  # Beside the DLL in the build tree as well, where the tests use it.
  get_target_property(dll_dir TolvekDll BINARY_DIR)
  set(TOLVEK_MANIFEST ${dll_dir}/Tolvek.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/Tolvek.manifest.in ${TOLVEK_MANIFEST} @ONLY)

  install(FILES $<TARGET_FILE:TolvekDll> ${dll_dir}/Tolvek.tlb ${TOLVEK_MANIFEST}
    DESTINATION ${TOLVEK_ARCH_DIR})
  install(FILES ${dll_dir}/Tolvek_h.h ${dll_dir}/Tolvek_i.c DESTINATION include)
endif()

install(TARGETS ravix-term RUNTIME DESTINATION ${TOLVEK_ARCH_DIR})
# The examples a Windows user runs as they are: the scripts.
foreach(example vbscript analog)
  if(EXISTS ${PROJECT_SOURCE_DIR}/examples/${example})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/${example} DESTINATION examples
      PATTERN CMakeLists.txt EXCLUDE)
  endif()
endforeach()
