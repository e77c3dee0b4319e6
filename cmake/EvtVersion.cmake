# evt_add_version_block(<target>
#     [DESCRIPTION text] [PRODUCT text] [COMMENTS text] [COMPANY text] [COPYRIGHT text]
#     [TRADEMARKS text] [SPECIAL_BUILD text] [PRIVATE_BUILD text]
#     [VERSION a.b.c.d] [PRODUCT_VERSION a.b.c.d] [LANGUAGE n] [CODEPAGE n]
#     [FILE_TYPE n] [FILE_SUBTYPE n] [FLAGS PRERELEASE PATCHED PRIVATEBUILD INFOINFERRED SPECIALBUILD])
#
# Gives a binary its version block (section ".evtver", the layout of a Windows
# version resource), which the about dialog reads. VERSION defaults to the
# project version (missing parts are 0); the debug flag is set in Debug builds.
# See docs/version.md.
include_guard(GLOBAL)

set(EVT_VERSION_GEN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/EvtVersionGen.cpp)

function(evt_add_version_block target)
  cmake_parse_arguments(V ""
    "DESCRIPTION;PRODUCT;COMMENTS;COMPANY;COPYRIGHT;TRADEMARKS;SPECIAL_BUILD;PRIVATE_BUILD;VERSION;PRODUCT_VERSION;LANGUAGE;CODEPAGE;FILE_TYPE;FILE_SUBTYPE"
    "FLAGS" ${ARGN})
  if(NOT TARGET evt_version_gen)
    add_executable(evt_version_gen ${EVT_VERSION_GEN_SOURCE})
    set_target_properties(evt_version_gen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools-bin)
  endif()

  if(NOT DEFINED V_VERSION)
    set(V_VERSION ${PROJECT_VERSION})
  endif()
  string(REPLACE "." ";" parts "${V_VERSION}")
  list(LENGTH parts n)
  while(n LESS 4)
    list(APPEND parts 0)
    math(EXPR n "${n} + 1")
  endwhile()
  list(JOIN parts "." V_VERSION)
  if(NOT DEFINED V_PRODUCT_VERSION)
    set(V_PRODUCT_VERSION ${V_VERSION})
  endif()
  if(NOT DEFINED V_COMPANY)
    set(V_COMPANY "Vestrol Ltd")
  endif()
  if(NOT DEFINED V_COPYRIGHT)
    string(TIMESTAMP year "%Y")
    set(V_COPYRIGHT "© ${year} ${V_COMPANY}")
  endif()
  if(NOT DEFINED V_LANGUAGE)
    set(V_LANGUAGE 0x0419)
  endif()
  if(NOT DEFINED V_CODEPAGE)
    set(V_CODEPAGE 0x04E3)
  endif()
  if(NOT DEFINED V_FILE_TYPE)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(V_FILE_TYPE 1)
    elseif(type STREQUAL "STATIC_LIBRARY")
      set(V_FILE_TYPE 7)
    else()
      set(V_FILE_TYPE 2)
    endif()
  endif()
  if(NOT DEFINED V_FILE_SUBTYPE)
    set(V_FILE_SUBTYPE 0)
  endif()
  set(flags 0)
  foreach(f ${V_FLAGS})
    if(f STREQUAL "PRERELEASE")
      math(EXPR flags "${flags} | 0x02")
    elseif(f STREQUAL "PATCHED")
      math(EXPR flags "${flags} | 0x04")
    elseif(f STREQUAL "PRIVATEBUILD")
      math(EXPR flags "${flags} | 0x08")
    elseif(f STREQUAL "INFOINFERRED")
      math(EXPR flags "${flags} | 0x10")
    elseif(f STREQUAL "SPECIALBUILD")
      math(EXPR flags "${flags} | 0x20")
    else()
      message(FATAL_ERROR "evt_add_version_block: unknown flag ${f}")
    endif()
  endforeach()

  # The file name as the target is set up at this call (set OUTPUT_NAME, PREFIX, SUFFIX before).
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(prefix ${target} PREFIX)
  get_target_property(suffix ${target} SUFFIX)
  if(type STREQUAL "EXECUTABLE")
    set(dprefix "")
    set(dsuffix "${CMAKE_EXECUTABLE_SUFFIX}")
  elseif(type STREQUAL "MODULE_LIBRARY")
    set(dprefix "${CMAKE_SHARED_MODULE_PREFIX}")
    set(dsuffix "${CMAKE_SHARED_MODULE_SUFFIX}")
  else()
    set(dprefix "${CMAKE_SHARED_LIBRARY_PREFIX}")
    set(dsuffix "${CMAKE_SHARED_LIBRARY_SUFFIX}")
  endif()
  if(prefix STREQUAL "prefix-NOTFOUND")
    set(prefix "${dprefix}")
  endif()
  if(suffix STREQUAL "suffix-NOTFOUND")
    set(suffix "${dsuffix}")
  endif()
  set(file_name "${prefix}${name}${suffix}")

  set(strings)
  foreach(pair
      "CompanyName=${V_COMPANY}" "FileDescription=${V_DESCRIPTION}" "FileVersion=${V_VERSION}"
      "InternalName=${target}" "LegalCopyRight=${V_COPYRIGHT}" "LegalTradeMarks=${V_TRADEMARKS}"
      "OriginalFileName=${file_name}" "ProductName=${V_PRODUCT}"
      "ProductVersion=${V_PRODUCT_VERSION}" "Comments=${V_COMMENTS}" "SpecialBuild=${V_SPECIAL_BUILD}"
      "PrivateBuild=${V_PRIVATE_BUILD}")
    list(APPEND strings --string "${pair}")
  endforeach()

  string(MAKE_C_IDENTIFIER "evt_version_block_${target}" symbol)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_evtver.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND evt_version_gen --out ${out} --symbol ${symbol} --version ${V_VERSION}
            --product-version ${V_PRODUCT_VERSION} --lang ${V_LANGUAGE} --codepage ${V_CODEPAGE}
            --filetype ${V_FILE_TYPE} --filesubtype ${V_FILE_SUBTYPE} --flags ${flags}
            --flags $<IF:$<CONFIG:Debug>,1,0> ${strings}
    DEPENDS evt_version_gen
    COMMENT "Version block of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
