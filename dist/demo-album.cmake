# Makes the demo album: three short tones of our own, tagged, the first with artwork, and the
# album document that lists them. Run with -DFFMPEG=<ffmpeg> -DOUT=<folder> -P demo-album.cmake.
file(MAKE_DIRECTORY "${OUT}")
set(common -hide_banner -loglevel error -y)

execute_process(COMMAND "${FFMPEG}" ${common} -f lavfi
    -i "gradients=s=300x300:c0=0x1d3557:c1=0xe9c46a:x0=0:y0=0:x1=299:y1=299:d=1"
    -frames:v 1 "${OUT}/cover.png" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "ffmpeg could not make the demo artwork")
endif()

# title|expression of t in seconds (commas escaped for the filter graph)
set(tracks
    "Morning Chord|0.20*sin(2*PI*440*t)+0.15*sin(2*PI*554.37*t)+0.12*sin(2*PI*659.25*t)"
    "Bell Pulse|0.35*sin(2*PI*880*t)*exp(-3*mod(t\\,1))+0.15*sin(2*PI*1320*t)*exp(-5*mod(t\\,1))"
    "Evening Drone|0.25*sin(2*PI*110*t)*(0.8+0.2*sin(2*PI*0.5*t))+0.1*sin(2*PI*165*t)")
set(number 0)
set(entries "")
foreach(track IN LISTS tracks)
    math(EXPR number "${number} + 1")
    string(REPLACE "|" ";" parts "${track}")
    list(GET parts 0 title)
    list(GET parts 1 expression)
    set(file "${OUT}/0${number} ${title}.mp3")
    set(artwork "")
    if(number EQUAL 1)
        set(artwork -i "${OUT}/cover.png" -map 0:a -map 1:v -c:v png -disposition:v attached_pic
            -metadata:s:v "title=Album cover" -metadata:s:v "comment=Cover (front)")
    endif()
    execute_process(COMMAND "${FFMPEG}" ${common}
        -f lavfi -i "aevalsrc=${expression}:s=44100:c=stereo:d=4,afade=t=in:d=0.2,afade=t=out:st=3.6:d=0.4"
        ${artwork} -c:a libmp3lame -q:a 4 -id3v2_version 3
        -metadata "title=${title}" -metadata "artist=Platterly" -metadata "album=Platterly Demo"
        -metadata "track=${number}" "${file}"
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "ffmpeg could not make the demo track ${title}")
    endif()
    set(path "${file}")
    string(REPLACE "&" "&amp;" path "${path}")
    string(REPLACE "<" "&lt;" path "${path}")
    string(REPLACE ">" "&gt;" path "${path}")
    string(APPEND entries "\t<dict>\n"
        "\t\t<key>album</key>\n\t\t<string>Platterly Demo</string>\n"
        "\t\t<key>artist</key>\n\t\t<string>Platterly</string>\n"
        "\t\t<key>path</key>\n\t\t<string>${path}</string>\n"
        "\t\t<key>title</key>\n\t\t<string>${title}</string>\n"
        "\t</dict>\n")
endforeach()

file(WRITE "${OUT}/Demo.album.new"
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<array>\n${entries}</array>\n</plist>\n")
file(RENAME "${OUT}/Demo.album.new" "${OUT}/Demo.album")

# The cover as the document's icon, where the file system keeps extended attributes: a small
# JPEG in the attribute that the player reads back. Without one the album opens all the same.
find_program(PYTHON python3)
execute_process(COMMAND "${FFMPEG}" ${common} -i "${OUT}/cover.png" -vf scale=128:128 -q:v 8
    "${OUT}/cover-small.jpg" RESULT_VARIABLE failed)
if(NOT failed AND PYTHON)
    execute_process(COMMAND "${PYTHON}" -c
        "import os, sys; os.setxattr(sys.argv[1], 'user.platterly.cover', open(sys.argv[2], 'rb').read())"
        "${OUT}/Demo.album" "${OUT}/cover-small.jpg" RESULT_VARIABLE failed ERROR_QUIET)
endif()
file(REMOVE "${OUT}/cover-small.jpg")
