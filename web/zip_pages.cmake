# Makes the page folder's zip, the same bytes wherever and whenever it is made,
# as packaging/repack_reproducibly.cmake makes the Windows zip: the files
# copied into a folder of the zip's name, every entry dated SOURCE_DATE_EPOCH's
# day (the release's), read-only for all but the owner, in the order of their
# names, with no extra fields (which hold the builder's user and times).
# cmake -DPAGES=folder -DFILES=list -DZIP_FILE=out.zip -DEPOCH=seconds -DZIP=zip -DTOUCH=touch -P zip_pages.cmake
cmake_policy(VERSION 3.25)
get_filename_component(top "${ZIP_FILE}" NAME)
string(REGEX REPLACE "\\.zip$" "" top "${top}")
get_filename_component(packages "${ZIP_FILE}" DIRECTORY)
set(stage "${ZIP_FILE}.stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/${top}" "${packages}")
file(STRINGS "${FILES}" names)
list(SORT names)
foreach(name IN LISTS names)
  file(COPY_FILE "${PAGES}/${name}" "${stage}/${top}/${name}")
  file(CHMOD "${stage}/${top}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(CHMOD "${stage}/${top}" DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(entries "${top}")
foreach(name IN LISTS names)
  list(APPEND entries "${top}/${name}")
endforeach()
list(JOIN entries "\n" listing)
file(WRITE "${stage}/names" "${listing}\n")
# touch -t and zip read local time: UTC here.
set(ENV{TZ} UTC0)
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
string(TIMESTAMP stamp "%Y%m%d%H%M.%S" UTC)
list(TRANSFORM entries PREPEND "${stage}/" OUTPUT_VARIABLE paths)
execute_process(COMMAND "${TOUCH}" -t "${stamp}" ${paths} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not date the zip's files (touch: ${failed})")
endif()
file(REMOVE "${ZIP_FILE}")
execute_process(COMMAND "${ZIP}" -X -9 -q "${ZIP_FILE}" -@
                WORKING_DIRECTORY "${stage}" INPUT_FILE "${stage}/names" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not make ${ZIP_FILE} (zip: ${failed})")
endif()
file(REMOVE_RECURSE "${stage}")
# Beside it, its SHA-256 in the form sha256sum -c reads.
file(SHA256 "${ZIP_FILE}" hash)
get_filename_component(zip_name "${ZIP_FILE}" NAME)
file(WRITE "${ZIP_FILE}.sha256" "${hash}  ${zip_name}\n")
