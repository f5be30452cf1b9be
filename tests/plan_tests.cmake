# Plans of trials, without a window. libcrypto checks the SHA-256 that nettle works out.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
baldwin_test(plan_test SOURCES plan_test.cpp LIBS baldwin_plan OpenSSL::Crypto)
