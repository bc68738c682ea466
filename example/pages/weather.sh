#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints a weather page whose readings change from run to run, so that the
# example shows a score below 90 and a change-log record with a diff.
set -u
now=$(date '+%Y-%m-%d %H:%M:%S')
seed=$(( $(date +%s%N) / 1000 ))
cat <<HTML
<!DOCTYPE html>
<html>
<head><title>Harbour weather station</title></head>
<body>
<h1>Harbour weather station</h1>
<p>Readings taken at $now.</p>
<table>
<tr><th>Hour</th><th>Temperature</th><th>Wind</th><th>Pressure</th></tr>
HTML
for hour in $(seq -w 0 23); do
  r=$(( (seed / (10#$hour + 1) + 10#$hour * 7919) % 1000 ))
  echo "<tr><td>$hour:00</td><td>$(( r % 25 )) &deg;C</td><td>$(( r % 40 )) km/h</td><td>$(( 990 + r % 40 )) hPa</td></tr>"
done
cat <<HTML
</table>
<p>Measured by the harbour office. Values are generated for this example.</p>
</body>
</html>
HTML
