# Sourced: where the cross-built libraries and the Wine prefix are kept. Outside
# the checkout, so that every clone on this machine (CI's too) reuses them;
# what is missing there is built again.
windows_cache="${HOME:-/root}/.cache/varnholt-windows"
