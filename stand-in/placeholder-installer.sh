#!/bin/sh
# A placeholder payload for a build without a stand-in installer: installs
# nothing and succeeds.
exit 0
