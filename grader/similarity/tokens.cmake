# The similarity report's words alone: the lexers, the macros and the canon, a
# library of their own that the fuzz build takes too (it builds no grader).
# xxHash is used inlined from its header (Debian libxxhash-dev): grade links as a static PIE.
find_path(XXHASH_INCLUDE_DIR xxhash.h REQUIRED)

set(similarity_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(similarity_tokens STATIC ${similarity_dir}/c_lexer.cpp ${similarity_dir}/pascal_lexer.cpp
            ${similarity_dir}/python_lexer.cpp ${similarity_dir}/lex_common.cpp ${similarity_dir}/macros.cpp
            ${similarity_dir}/canon.cpp ${similarity_dir}/canon_rules.cpp
            ${similarity_dir}/source_groups.cpp)
target_include_directories(similarity_tokens PUBLIC ${PROJECT_SOURCE_DIR} PRIVATE ${XXHASH_INCLUDE_DIR})

