#!/bin/sh
# The room service as tarn-room-load starts it, admitting one client only: the others are refused.
exec "$TARN_PROGRAM" "$@" --max-clients 1
