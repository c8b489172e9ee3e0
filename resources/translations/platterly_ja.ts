<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AlbumList</name>
    <message>
        <location filename="../../core/AlbumList.cpp" line="160"/>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <location filename="../../core/AlbumList.cpp" line="161"/>
        <source>Artist</source>
        <translation>アーティスト</translation>
    </message>
    <message>
        <location filename="../../core/AlbumList.cpp" line="162"/>
        <source>Album</source>
        <translation>アルバム</translation>
    </message>
</context>
<context>
    <name>Platterly</name>
    <message>
        <location filename="../../app/Interface.cpp" line="72"/>
        <source>Platterly Help</source>
        <translation>Platterly ヘルプ</translation>
    </message>
    <message>
        <location filename="../../playback/Transport.cpp" line="164"/>
        <source>No Sound Output</source>
        <translation>サウンド出力がありません</translation>
    </message>
    <message>
        <location filename="../../playback/Transport.cpp" line="165"/>
        <source>No sound output is available. Platterly can not reach a sound server.</source>
        <translation>使用できるサウンド出力がありません。Platterly はサウンドサーバに接続できません。</translation>
    </message>
    <message>
        <location filename="../../playback/Transport.cpp" line="168"/>
        <source>Missing Audio Files</source>
        <translation>オーディオファイルが見つかりません</translation>
    </message>
    <message>
        <location filename="../../playback/Transport.cpp" line="170"/>
        <source>Audio files might be deleted, moved or renamed. Platterly can not play this album.</source>
        <translation>オーディオファイルが削除、移動、または名前変更された可能性があります。Platterly はこのアルバムを再生できません。</translation>
    </message>
    <message>
        <location filename="../../playback/Transport.cpp" line="173"/>
        <location filename="../../documents/DocumentControl.cpp" line="55"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="18"/>
        <source>The file does not exist.</source>
        <translation>ファイルが存在しません。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="19"/>
        <source>The file could not be read.</source>
        <translation>ファイルを読み込めませんでした。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="20"/>
        <source>The file is empty.</source>
        <translation>ファイルが空です。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="22"/>
        <source>The file is too large to be an album document.</source>
        <translation>アルバム書類としては大きすぎるファイルです。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="24"/>
        <source>The file is not a property list, or it is damaged.</source>
        <translation>プロパティリストではないか、破損したファイルです。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="26"/>
        <source>The file holds text that is not valid UTF-8.</source>
        <translation>ファイルに正しくない UTF-8 のテキストが含まれています。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="27"/>
        <source>The file declares a document type of its own, which album documents never do.</source>
        <translation>ファイルが独自の文書型を宣言しています。アルバム書類にはないものです。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="30"/>
        <source>The property list does not hold a list of tracks.</source>
        <translation>プロパティリストにトラックの一覧がありません。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="31"/>
        <source>The property list is nested more deeply than an album document is.</source>
        <translation>プロパティリストの入れ子がアルバム書類より深すぎます。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="33"/>
        <source>The path of a track holds bytes that are not UTF-8 text, which an album document cannot store.</source>
        <translation>トラックのパスに UTF-8 のテキストではないバイトが含まれているため、アルバム書類に保存できません。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="37"/>
        <source>A track holds a control character, which an album document cannot store.</source>
        <translation>トラックに制御文字が含まれているため、アルバム書類に保存できません。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocument.cpp" line="39"/>
        <source>The file could not be written.</source>
        <translation>ファイルを書き込めませんでした。</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="10"/>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="11"/>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="12"/>
        <source>Don&apos;t Save</source>
        <translation>保存しない</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="63"/>
        <source>The album could not be saved.</source>
        <translation>アルバムを保存できませんでした。</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="125"/>
        <source>Open an album document. To open audio, drop directly onto the main window.</source>
        <translation>アルバム書類を開きます。オーディオを開くには、メインウインドウに直接ドロップしてください。</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="128"/>
        <source>An album document lists where its tracks are: keep the audio files in place, and the album plays them from there.</source>
        <translation>アルバム書類はトラックの場所を記録しています。オーディオファイルをその場所に置いておけば、アルバムはそこから再生します。</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="143"/>
        <source>New Album</source>
        <translation>新規アルバム</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="144"/>
        <source>This will replace the data you are editing. Do you want to proceed ?</source>
        <translation>編集中のデータが置き換えられます。続けますか？</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="182"/>
        <source>The album could not be opened.</source>
        <translation>アルバムを開けませんでした。</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="202"/>
        <source>Open an Album</source>
        <translation>アルバムを開く</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="203"/>
        <source>Opening an album will replace the data you are editing. Do you want to proceed ?</source>
        <translation>アルバムを開くと、編集中のデータが置き換えられます。続けますか？</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="224"/>
        <source>Edited Data Exists</source>
        <translation>編集中のデータがあります</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="225"/>
        <source>You will lose the data you edited. Do you want to proceed ?</source>
        <translation>編集したデータは失われます。続けますか？</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="9"/>
        <source>Summary</source>
        <translation>概要</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="10"/>
        <source>Album-based lightweight audio player. iTunes takes too long to launch and sometimes he brings us to the iTunes Store, not a music library. Wasted time. To prevent this, made a player that can start playing within a second after the launch.</source>
        <translation>アルバム単位の軽量オーディオプレーヤーです。大きなミュージックアプリは起動に時間がかかり、ライブラリではなくストアが開くこともあります。時間の無駄です。そこで、起動後 1 秒以内に再生を始められるプレーヤーを作りました。</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="15"/>
        <source>Controls</source>
        <translation>操作</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="16"/>
        <source>Drop audio file (MP3, AAC, WAV and AIFF) or folder with audio inside to the window to add tracks to an album. You can drop from Finder and iTunes. An artwork embedded inside an audio file will be automatically displayed. To change it, drop PNG or JPEG onto the main window.</source>
        <translation>オーディオファイル（MP3、AAC、WAV、AIFF）またはオーディオの入ったフォルダをウインドウにドロップすると、アルバムにトラックが加わります。ファイルマネージャなどからドロップできます。オーディオファイルに埋め込まれたアートワークは自動的に表示されます。変えるには、PNG または JPEG をメインウインドウにドロップしてください。</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="21"/>
        <source>You can control playbacks with keyboard. Space to play/pause, command+left arrow to previous track and command+right arrow to next track.</source>
        <translation>再生はキーボードで操作できます。スペースで再生／一時停止、Ctrl＋左矢印で前のトラック、Ctrl＋右矢印で次のトラックです。</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="24"/>
        <source>You can see the contents of the album by command+I. Drag any tracks to reorder and remove them with delete-key. Hit esc-key to close.</source>
        <translation>Ctrl＋I でアルバムの内容を表示できます。トラックをドラッグして並べ替え、Delete キーで取り除けます。Esc キーで閉じます。</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="27"/>
        <source>Album document</source>
        <translation>アルバム書類</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="28"/>
        <source>Album can be saved as an album document. Artwork will be pasted automatically as a custom icon.You can just double click an album document in Finder to open it. You can turn the exiting album into the album document, or make your own compilation.</source>
        <translation>アルバムはアルバム書類として保存できます。アートワークは自動的にファイルのアイコンになります。ファイルマネージャでアルバム書類をダブルクリックするだけで開けます。既存のアルバムをアルバム書類にしたり、自分だけのコンピレーションを作ったりできます。</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="33"/>
        <source>Album document does not contain any audio sources, only holds the audio informations. So moving or deleting the original tracks will force this app to be unable to play them. You can open only one album at one time.</source>
        <translation>アルバム書類にはオーディオそのものは含まれず、オーディオの情報だけを保持します。そのため、元のトラックを移動または削除すると、このアプリでは再生できなくなります。一度に開けるアルバムは 1 つだけです。</translation>
    </message>
    <message>
        <location filename="../../window/Menus.cpp" line="39"/>
        <source>No Recent Albums</source>
        <translation>最近使ったアルバムはありません</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="39"/>
        <source>Play/Pause</source>
        <translation>再生／一時停止</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="41"/>
        <source>Previous Track</source>
        <translation>前のトラック</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="43"/>
        <source>Next Track</source>
        <translation>次のトラック</translation>
    </message>
    <message>
        <location filename="../../updater/MendView.cpp" line="137"/>
        <location filename="../../updater/MendView.cpp" line="154"/>
        <location filename="../../updater/MendView.cpp" line="184"/>
        <source>Error. Try later.</source>
        <translation>エラー。後でもう一度お試しください。</translation>
    </message>
    <message>
        <location filename="../../updater/MendView.cpp" line="206"/>
        <source>Done. New Version Will Run in The Next Launch.</source>
        <translation>完了。次回の起動から新しいバージョンが動作します。</translation>
    </message>
    <message>
        <location filename="../../updater/MendView.cpp" line="209"/>
        <source>Could not move the app from Downloads Folder. Move manually.</source>
        <translation>ダウンロードフォルダからアプリを移動できませんでした。手動で移動してください。</translation>
    </message>
    <message>
        <location filename="../../updater/UpdatePanelWindow.cpp" line="12"/>
        <source>A new version of Platterly is available.</source>
        <translation>Platterly の新しいバージョンがあります。</translation>
    </message>
    <message>
        <location filename="../../updater/UpdatePanelWindow.cpp" line="14"/>
        <source>Install</source>
        <translation>インストール</translation>
    </message>
    <message>
        <location filename="../../updater/UpdatePanelWindow.cpp" line="15"/>
        <source>Release Notes</source>
        <translation>リリースノート</translation>
    </message>
    <message>
        <location filename="../../updater/UpdatePanelWindow.cpp" line="17"/>
        <source>Software Update</source>
        <translation>ソフトウェア・アップデート</translation>
    </message>
</context>
</TS>
