#!/usr/bin/env bash
# Generates the small videos the test suite decodes, into the folder given as $1.
#
# Every picture carries its own frame number as a bar code: ten vertical bars, bar b (counted
# from the left) bright when bit b of the number is set, dark otherwise. Bars survive lossy
# coding and scaling down to a thumbnail cell, so a test can tell exactly which frame it got
# (tests/support/framecode.h reads them).
#
# The set is kept in step with tests/support/testmedia.h. A stamp holding this script's checksum
# lets a later run skip the work when nothing changed.
set -euo pipefail

out=${1:?usage: make_test_videos.sh OUTPUT_DIR}
mkdir -p "$out"
stamp="$out/.stamp"
sum=$(sha256sum "$0" | cut -d' ' -f1)
if [[ -f $stamp && $(cat "$stamp") == "$sum" ]]; then
  exit 0
fi
rm -f "$stamp"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# The bar code as a luma expression of the frame number N.
code="geq=lum='if(bitand(N,pow(2,floor(10*X/W))),235,16)':cb=128:cr=128"

# source SIZE RATE FRAMES: a lavfi input of FRAMES black pictures of SIZE at RATE.
source() { echo "color=c=black:s=$1:r=$2,format=yuv420p,trim=end_frame=$3"; }
tone() { echo "sine=frequency=440:sample_rate=44100:duration=$1"; }

# MPEG-1 program stream with MPEG audio: the video's start time is not 0.
ff -f lavfi -i "$(source 320x240 25 100)" -f lavfi -i "$(tone 4)" \
  -vf "$code" -c:v mpeg1video -b:v 1500k -g 12 -bf 2 -c:a mp2 -b:a 128k -f mpeg "$out/mpeg1.mpg"

# A bare MPEG-1 video elementary stream: no container, no timestamps, a duration that is only
# guessed from the bit rate.
ff -f lavfi -i "$(source 320x240 25 100)" \
  -vf "$code" -c:v mpeg1video -b:v 400k -g 12 -bf 2 -f mpeg1video "$out/elementary.mpg"

# MPEG-4 part 2 in AVI with B-frames, tagged as XviD.
ff -f lavfi -i "$(source 320x240 25 120)" -f lavfi -i "$(tone 5)" \
  -vf "$code" -c:v mpeg4 -q:v 3 -g 30 -bf 2 -vtag XVID -c:a pcm_s16le "$out/mpeg4_bframes.avi"

# Motion JPEG in AVI, full-range 4:2:2 as cameras write it.
ff -f lavfi -i "$(source 320x240 25 60)" \
  -vf "$code,format=yuvj422p" -c:v mjpeg -q:v 3 "$out/mjpeg.avi"

# H.264 in MP4 with one keyframe for 250 frames; the audio runs two seconds longer than the
# video, so the container's duration is not the video's.
ff -f lavfi -i "$(source 320x240 25 300)" -f lavfi -i "$(tone 14)" \
  -vf "$code" -c:v libx264 -preset veryfast -crf 20 -g 250 -keyint_min 250 -sc_threshold 0 \
  -bf 3 -pix_fmt yuv420p -c:a aac -b:a 96k "$out/h264_longgop.mp4"

# MPEG-2 program stream stored at 720 x 576 and shown at 16:9 (sample aspect 64:45).
ff -f lavfi -i "$(source 720x576 25 50)" \
  -vf "$code" -c:v mpeg2video -b:v 4000k -g 15 -bf 2 -aspect 16:9 -f vob "$out/anamorphic.mpg"

# H.264 with a variable frame rate, as phones record: 40 ms per picture for frames 0-59, then
# 80 ms per picture for frames 60-119.
ff -f lavfi -i "$(source 320x240 25 120)" \
  -vf "$code,setpts='(N+if(gte(N,60),N-60,0))/(25*TB)'" -fps_mode passthrough \
  -c:v libx264 -preset veryfast -crf 20 -g 50 -bf 2 -pix_fmt yuv420p -video_track_timescale 1000 \
  "$out/vfr.mp4"

# The same without B-frames: an MP4 whose index alone tells every picture's time.
ff -f lavfi -i "$(source 320x240 25 120)" \
  -vf "$code,setpts='(N+if(gte(N,60),N-60,0))/(25*TB)'" -fps_mode passthrough \
  -c:v libx264 -preset veryfast -crf 20 -g 100 -bf 0 -pix_fmt yuv420p -video_track_timescale 1000 \
  "$out/vfr_nob.mp4"

# H.264 with B-frames in AVI: start codes instead of length prefixes, and no presentation times.
ff -f lavfi -i "$(source 320x240 25 120)" \
  -vf "$code" -c:v libx264 -preset veryfast -crf 20 -g 100 -bf 2 -pix_fmt yuv420p \
  "$out/h264_annexb.avi"

# Long groups of pictures as phones and the web code them: 10-bit HEVC with open GOPs (x265's
# default: pictures after a keyframe that refer to the group before it), and VP9 with hidden
# alternate reference frames; a keyframe every 100 frames.
ff -f lavfi -i "$(source 320x240 25 150)" -vf "$code,format=yuv420p10le" \
  -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=100:min-keyint=100:scenecut=0 \
  -crf 20 "$out/hevc10_longgop.mkv"
ff -f lavfi -i "$(source 320x240 25 150)" -vf "$code" \
  -c:v libvpx-vp9 -b:v 400k -g 100 -keyint_min 100 -deadline good -cpu-used 5 -auto-alt-ref 1 \
  -lag-in-frames 16 "$out/vp9_longgop.webm"

# MPEG-4 in AVI whose pictures are 5 frames apart: the muxer fills the gaps with empty chunks,
# so the header counts 146 frames for 30 stored pictures. Frame n shows picture n / 5.
ff -f lavfi -i "$(source 320x240 25 30)" \
  -vf "$code,setpts=N*5/(25*TB)" -fps_mode passthrough -c:v mpeg4 -q:v 3 -g 10 -bf 0 -r 25 \
  "$out/gaps.avi"

# Videos as phones, cameras and the web make them today. Their pictures carry the bar code in
# the top half only, over a grey bottom half, so a picture turned upside down or on its side
# shows as such. "upright" is the picture as it is to be seen.
upright="geq=lum='if(lt(Y,H/2),if(bitand(N,pow(2,floor(10*X/W))),235,16),40+100*X/W)':cb='128+40*Y/H':cr=128"

# Portrait phone videos: stored on their side with a display rotation (MP4 and MOV) that turns
# them upright; the rotation is written by a remux, as the muxer takes it there ("rotate=90"
# is a quarter turn counter-clockwise for the display, so the stored picture is turned the
# other way).
ff -f lavfi -i "$(source 360x640 25 50)" -vf "$upright,transpose=clock" \
  -c:v libx264 -preset veryfast -crf 18 -g 25 -bf 2 -pix_fmt yuv420p "$out/.rot90.mp4"
ff -i "$out/.rot90.mp4" -c copy -metadata:s:v:0 rotate=90 "$out/phone_rot90.mp4"
ff -f lavfi -i "$(source 360x640 25 50)" -vf "$upright,transpose=cclock" \
  -c:v libx264 -preset veryfast -crf 18 -g 25 -bf 2 -pix_fmt yuv420p "$out/.rot270.mov"
ff -i "$out/.rot270.mov" -c copy -metadata:s:v:0 rotate=270 "$out/phone_rot270.mov"
rm -f "$out/.rot90.mp4" "$out/.rot270.mov"
# Colour bars stored on their side as phones store them: sharp edges in colour, across the
# stored rows.
ff -f lavfi -i "smptebars=size=640x360:rate=25" -frames:v 25 -c:v libx264 -preset veryfast \
  -crf 18 -g 25 -pix_fmt yuv420p "$out/.bars.mp4"
ff -i "$out/.bars.mp4" -c copy -metadata:s:v:0 rotate=90 "$out/bars_rot90.mp4"
ff -i "$out/.bars.mp4" -c copy -metadata:s:v:0 rotate=270 "$out/bars_rot270.mov"
rm -f "$out/.bars.mp4"

# VP9 in WebM.
ff -f lavfi -i "$(source 640x360 25 50)" -vf "$upright" \
  -c:v libvpx-vp9 -b:v 800k -g 25 -deadline realtime -cpu-used 8 "$out/vp9.webm"

# 10-bit HEVC in Matroska.
ff -f lavfi -i "$(source 640x360 25 50)" -vf "$upright,format=yuv420p10le" \
  -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=25 -crf 20 \
  "$out/hevc10.mkv"

# H.264 in MP4 with cover art, a still picture stored as a second video stream before the video.
ff -f lavfi -i "color=c=red:s=320x320,format=yuvj420p" -frames:v 1 "$out/.cover.jpg"
ff -f lavfi -i "$(source 640x360 25 50)" -i "$out/.cover.jpg" -map 1 -map 0 \
  -filter:v:1 "$upright" -c:v:0 copy -c:v:1 libx264 -preset veryfast -crf 18 -pix_fmt yuv420p \
  -disposition:v:0 attached_pic "$out/cover_art.mp4"
rm -f "$out/.cover.jpg"

# Grey ramps in 10 bits from the coding's black to its top, tagged PQ and HLG: the player shows
# them as the strips do.
for transfer in pq:smpte2084 hlg:arib-std-b67; do
  ff -f lavfi -i "$(source 640x360 25 10)" \
    -vf "format=yuv420p10le,geq=lum='64+876*X/W':cb=512:cr=512" -c:v ffv1 \
    -color_primaries bt2020 -color_trc "${transfer#*:}" -colorspace bt2020nc -color_range tv \
    "$out/ramp_${transfer%%:*}.mkv"
done

# HDR10 made from SDR pictures: the same pictures in BT.709 (sdr_source.mkv, nearly lossless)
# and turned into PQ-coded BT.2020 in 10-bit HEVC with their colour tags (hdr10.mkv).
ff -f lavfi -i "$(source 640x360 25 25)" -vf "$upright" \
  -c:v libx264 -preset veryfast -qp 0 -pix_fmt yuv444p "$out/sdr_source.mkv"
ff -f lavfi -i "$(source 640x360 25 25)" \
  -vf "$upright,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv,zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt2020:t=smpte2084:m=bt2020nc:r=tv,format=yuv420p10le" \
  -c:v libx265 -preset ultrafast -crf 12 \
  -x265-params log-level=error:keyint=25:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc \
  -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc "$out/hdr10.mkv"

# Sound alone: a file that opens but holds no video.
ff -f lavfi -i "$(tone 2)" -c:a pcm_s16le "$out/audio_only.wav"

echo "$sum" >"$stamp"
