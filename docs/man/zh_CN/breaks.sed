# SPDX-License-Identifier: MIT
# Run over the configured Chinese page with LC_ALL=C (bytes): groff finds no spaces to break Chinese
# text at, so every CJK character and full-width form is followed by \: (a break point that prints
# nothing), and the lines are set unjustified, as Chinese text is.
s/\([\xe3-\xe9][\x80-\xbf][\x80-\xbf]\)/\1\\:/g
s/\(\xef[\xbc-\xbf][\x80-\xbf]\)/\1\\:/g
/^\.TH /a .ad l
