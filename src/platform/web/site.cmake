# Writes SITE/sw.js from TEMPLATE: the list of every file in SITE that the
# page loads, and a version from their contents, so that a new build's
# worker replaces the cache of an old one.
file(GLOB_RECURSE names RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM names sw.js)
list(SORT names)
set(all "")
set(list "'./'")
foreach(n ${names})
  file(SHA256 ${SITE}/${n} h)
  string(APPEND all "${n} ${h}\n")
  string(APPEND list ", '${n}'")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING ${version} 0 16 VERSION)
set(FILES ${list})
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
