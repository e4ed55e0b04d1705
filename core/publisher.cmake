# The publisher's address: the one table of it for the program and the build. The top
# CMakeLists.txt includes it; core/ writes it into the header core/publisher.h (from
# publisher.h.in), which the program's configuration table (config.cpp) reads; the
# package's contact and home page and the metainfo's links take it from here.
set(QEL3_PUBLISHER_HOST "www.qel3.com")   # the publisher's web host, without scheme or path
set(QEL3_PUBLISHER_SCHEME "http")         # scheme of the publisher's pages
set(QEL3_PUBLISHER_EMAIL "qel3@qel3.com") # the publisher's contact e-mail address

# The values go into a C++ string, a package's control file and XML as they stand.
if(NOT QEL3_PUBLISHER_HOST MATCHES "^[A-Za-z0-9.-]+$"
   OR NOT QEL3_PUBLISHER_SCHEME MATCHES "^https?$"
   OR NOT QEL3_PUBLISHER_EMAIL MATCHES "^[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+$")
    message(FATAL_ERROR "core/publisher.cmake: a host, http or https, and an e-mail address")
endif()
# The publisher's home page, without the closing "/".
set(QEL3_PUBLISHER_URL "${QEL3_PUBLISHER_SCHEME}://${QEL3_PUBLISHER_HOST}")
