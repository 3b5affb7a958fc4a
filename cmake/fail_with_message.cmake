# cmake -DMESSAGE=... -P fail_with_message.cmake: says MESSAGE and fails.
message(FATAL_ERROR "${MESSAGE}")
