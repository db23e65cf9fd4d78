# Where the dependency cache lives; sourced by the scripts. The key names the
# source series and the build recipe, so a change of either builds anew.
OPENSSL_OPTIONS="no-shared no-tests no-module no-legacy no-engine no-dso no-async no-comp \
no-ssl3 no-weak-ssl-ciphers no-dtls no-srp no-psk no-ct no-ocsp no-ts no-cms no-srtp no-sctp \
no-idea no-rc2 no-rc4 no-rc5 no-md2 no-md4 no-mdc2 no-whirlpool no-seed no-camellia no-aria \
no-bf no-cast no-sm2 no-sm3 no-sm4 no-gost no-siphash no-scrypt no-ec2m no-ui-console \
no-autoload-config no-filenames no-stdio-disabled-placeholder"
OPENSSL_OPTIONS="${OPENSSL_OPTIONS/ no-stdio-disabled-placeholder/}"
DEPS_KEY="openssl3.0-cares1.18-curl7.88-zlib1.2.13-r1"
DEPS_CACHE="${DEPS_CACHE:-$HOME/.cache/vexaro-setup-deps}"
DEPS_PREFIX="$DEPS_CACHE/$DEPS_KEY"
DEPS_STAMP="$DEPS_PREFIX/.complete"
