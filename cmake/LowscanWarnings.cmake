# Warning flags for every target of this project (not for outside code that includes us).
function(lowscan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
  if(LOWSCAN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
