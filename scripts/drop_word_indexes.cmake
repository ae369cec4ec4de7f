# The sample library is copied to each user's library home before it is used, where a word
# index made here would be stale (it names the files it was made from by their place): the
# indexes the builder made are taken out, and the first word search makes each group's own.
#   cmake -DLIBRARY=<folder> -P drop_word_indexes.cmake
file(GLOB made "${LIBRARY}/*WORDS.DB")
if(made)
  file(REMOVE ${made})
endif()
