<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AlbumList</name>
    <message>
        <location filename="../../core/AlbumList.cpp" line="166"/>
        <source>%1, playing</source>
        <translation>%1、再生中</translation>
    </message>
    <message>
        <location filename="../../core/AlbumList.cpp" line="167"/>
        <source>%1, paused</source>
        <translation>%1、一時停止中</translation>
    </message>
    <message>
        <location filename="../../core/AlbumList.cpp" line="284"/>
        <source>#</source>
        <translation>#</translation>
    </message>
    <message>
        <location filename="../../core/AlbumList.cpp" line="286"/>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <location filename="../../core/AlbumList.cpp" line="288"/>
        <source>Artist</source>
        <translation>アーティスト</translation>
    </message>
    <message>
        <location filename="../../core/AlbumList.cpp" line="290"/>
        <source>Album</source>
        <translation>アルバム</translation>
    </message>
    <message>
        <location filename="../../core/AlbumList.cpp" line="292"/>
        <source>Time</source>
        <translation>時間</translation>
    </message>
    <message>
        <location filename="../../core/AlbumList.cpp" line="281"/>
        <source>Track %1</source>
        <translation>トラック %1</translation>
    </message>
</context>
<context>
    <name>ListView</name>
    <message>
        <location filename="../../editing/ListView.cpp" line="70"/>
        <source>Tracks</source>
        <translation>トラック一覧</translation>
    </message>
</context>
<context>
    <name>Platterly</name>
    <message>
        <location filename="../../window/HelpWindow.cpp" line="12"/>
        <location filename="../../window/Menus.cpp" line="62"/>
        <source>Platterly Help</source>
        <translation>Platterly ヘルプ</translation>
    </message>
    <message>
        <location filename="../../playback/Transport.cpp" line="273"/>
        <source>No Sound Output</source>
        <translation>サウンド出力がありません</translation>
    </message>
    <message>
        <location filename="../../playback/Transport.cpp" line="274"/>
        <source>No sound output is available. Platterly can not reach a sound server.</source>
        <translation>使用できるサウンド出力がありません。Platterly はサウンドサーバに接続できません。</translation>
    </message>
    <message>
        <location filename="../../playback/Transport.cpp" line="277"/>
        <source>Missing Audio Files</source>
        <translation>オーディオファイルが見つかりません</translation>
    </message>
    <message>
        <location filename="../../playback/Transport.cpp" line="279"/>
        <source>Audio files might be deleted, moved or renamed. Platterly can not play this album.</source>
        <translation>オーディオファイルが削除、移動、または名前変更された可能性があります。Platterly はこのアルバムを再生できません。</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="82"/>
        <location filename="../../playback/Transport.cpp" line="283"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="16"/>
        <source>The file “%1” does not exist.</source>
        <translation>ファイル「%1」が存在しません。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="18"/>
        <source>The file “%1” could not be read.</source>
        <translation>ファイル「%1」を読み込めませんでした。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="19"/>
        <source>The file “%1” is empty.</source>
        <translation>ファイル「%1」は空です。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="21"/>
        <source>The file “%1” is too large to be an album document.</source>
        <translation>ファイル「%1」はアルバム書類としては大きすぎます。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="23"/>
        <source>The file “%1” is not an album document, or it is damaged.</source>
        <translation>ファイル「%1」はアルバム書類ではないか、破損しています。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="25"/>
        <source>The file “%1” could not be written.</source>
        <translation>ファイル「%1」を書き込めませんでした。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="26"/>
        <source>The track “%1” has a name or a tag that an album document cannot store.</source>
        <translation>トラック「%1」の名前またはタグは、アルバム書類に保存できません。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="31"/>
        <source>The file is not a property list, or it is damaged.</source>
        <translation>プロパティリストではないか、破損したファイルです。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="33"/>
        <source>The file holds text that is not valid UTF-8.</source>
        <translation>ファイルに UTF-8 として正しくないテキストが含まれています。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="34"/>
        <source>The file declares a document type of its own, which album documents never do.</source>
        <translation>ファイルが独自の文書型を宣言しています。アルバム書類はこのような宣言をしません。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="37"/>
        <source>The property list does not hold a list of tracks.</source>
        <translation>プロパティリストにトラックの一覧がありません。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="38"/>
        <source>The property list is nested more deeply than an album document is.</source>
        <translation>プロパティリストの入れ子がアルバム書類としては深すぎます。</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumDocumentForms.h" line="40"/>
        <source>A track holds a control character, which an album document cannot store.</source>
        <translation>トラックに制御文字が含まれているため、アルバム書類に保存できません。</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="14"/>
        <location filename="../../window/Menus.cpp" line="56"/>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="15"/>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="16"/>
        <source>Don&apos;t Save</source>
        <translation>保存しない</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="102"/>
        <source>The album could not be saved.</source>
        <translation>アルバムを保存できませんでした。</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="163"/>
        <source>Open an album document. To open audio, drop directly onto the main window.</source>
        <translation>アルバム書類を開きます。オーディオを開くには、メインウインドウに直接ドロップしてください。</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="165"/>
        <source>An album document lists where its tracks are: keep the audio files in place, and the album plays them from there.</source>
        <translation>アルバム書類はトラックの場所を記録しています。オーディオファイルをその場所に置いておけば、アルバムはそこから再生します。</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="180"/>
        <location filename="../../window/Menus.cpp" line="50"/>
        <source>New Album</source>
        <translation>新規アルバム</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="181"/>
        <source>This will replace the data you are editing. Do you want to proceed ?</source>
        <translation>編集中のデータが置き換えられます。続けますか？</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="222"/>
        <source>The album could not be opened.</source>
        <translation>アルバムを開けませんでした。</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="246"/>
        <source>Open an Album</source>
        <translation>アルバムを開く</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="247"/>
        <source>Opening an album will replace the data you are editing. Do you want to proceed ?</source>
        <translation>アルバムを開くと、編集中のデータが置き換えられます。続けますか？</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="267"/>
        <source>Edited Data Exists</source>
        <translation>編集中のデータがあります</translation>
    </message>
    <message>
        <location filename="../../documents/DocumentControl.cpp" line="268"/>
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
        <source>Album-based lightweight audio player. Big music applications take too long to launch, and some bring up a store instead of your music library. Wasted time. To prevent this, Platterly is made to start playing within a second after the launch.</source>
        <translation>アルバム単位の軽量オーディオプレーヤーです。大きな音楽アプリは起動に時間がかかり、音楽ライブラリではなくストアが開くこともあります。時間の無駄です。そこで Platterly は、起動後 1 秒以内に再生を始められるように作られています。</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="16"/>
        <source>Drop audio files (MP3, AAC/M4A, WAV, AIFF, FLAC, Ogg Vorbis, Opus, WavPack and Monkey&apos;s Audio) or folders with audio inside onto the window to add tracks to the album. You can drop them from the file manager, or choose them with Add Music in the Album menu (Ctrl+Shift+O). Artwork embedded in an audio file is displayed automatically. To change it, drop a PNG or JPEG image onto the main window.</source>
        <translation>オーディオファイル（MP3、AAC/M4A、WAV、AIFF、FLAC、Ogg Vorbis、Opus、WavPack、Monkey&apos;s Audio）またはオーディオの入ったフォルダをウインドウにドロップすると、アルバムにトラックが加わります。ファイルマネージャからドロップするか、アルバムメニューの「ミュージックを追加」（Ctrl+Shift+O）で選ぶこともできます。オーディオファイルに埋め込まれたアートワークは自動的に表示されます。変えるには、PNG または JPEG の画像をメインウインドウにドロップしてください。</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="23"/>
        <source>You can control playback with the keyboard: Space to play/pause, Ctrl+Left for the previous track and Ctrl+Right for the next track.</source>
        <translation>再生はキーボードで操作できます。Space キーで再生／一時停止、Ctrl+←（左矢印）で前のトラック、Ctrl+→（右矢印）で次のトラックに移ります。</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="26"/>
        <source>Press Ctrl+I to see the contents of the album. Drag tracks to reorder them and remove them with the Delete key. Press Esc to close.</source>
        <translation>Ctrl+I でアルバムの内容を表示できます。トラックはドラッグして並べ替え、Delete キーで取り除けます。Esc キーで閉じます。</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="30"/>
        <source>An album can be saved as an album document. Its artwork automatically becomes the document&apos;s icon. You can just double-click an album document in the file manager to open it. You can turn an existing album into an album document, or make your own compilation.</source>
        <translation>アルバムはアルバム書類として保存できます。アートワークは自動的に書類のアイコンになります。ファイルマネージャでアルバム書類をダブルクリックするだけで開けます。既存のアルバムをアルバム書類にしたり、自分だけのコンピレーションを作ったりできます。</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="35"/>
        <source>An album document does not contain any audio, it only holds information about the audio. So if you move or delete the original tracks, this player can no longer play them. You can open only one album at one time.</source>
        <translation>アルバム書類にはオーディオそのものは含まれず、オーディオの情報だけを保持します。そのため、元のトラックを移動または削除すると、このプレーヤーでは再生できなくなります。一度に開けるアルバムは 1 つだけです。</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="15"/>
        <source>Controls</source>
        <translation>操作</translation>
    </message>
    <message>
        <location filename="../../window/HelpText.cpp" line="29"/>
        <source>Album document</source>
        <translation>アルバム書類</translation>
    </message>
    <message>
        <location filename="../../window/Menus.cpp" line="40"/>
        <source>No Recent Albums</source>
        <translation>最近使ったアルバムはありません</translation>
    </message>
    <message>
        <location filename="../../window/Menus.cpp" line="52"/>
        <source>Open…</source>
        <translation>開く…</translation>
    </message>
    <message>
        <location filename="../../window/Menus.cpp" line="54"/>
        <source>Add Music…</source>
        <translation>ミュージックを追加…</translation>
    </message>
    <message>
        <location filename="../../window/Menus.cpp" line="58"/>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <location filename="../../documents/AlbumPopover.cpp" line="20"/>
        <location filename="../../window/Menus.cpp" line="60"/>
        <source>Album Info</source>
        <translation>アルバム情報</translation>
    </message>
    <message>
        <location filename="../../window/Menus.cpp" line="68"/>
        <source>Open Recent</source>
        <translation>最近使った項目を開く</translation>
    </message>
    <message>
        <location filename="../../window/Menus.cpp" line="73"/>
        <source>&amp;Album</source>
        <translation>アルバム(&amp;A)</translation>
    </message>
    <message>
        <location filename="../../window/Menus.cpp" line="83"/>
        <source>&amp;Controls</source>
        <translation>コントロール(&amp;C)</translation>
    </message>
    <message>
        <location filename="../../window/Menus.cpp" line="95"/>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="72"/>
        <source>Play/Pause</source>
        <translation>再生／一時停止</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="74"/>
        <source>Previous Track</source>
        <translation>前のトラック</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="76"/>
        <source>Next Track</source>
        <translation>次のトラック</translation>
    </message>
    <message>
        <location filename="../../updater/MendView.cpp" line="28"/>
        <source>A new version of Platterly is out. It comes the way this copy was installed: through your system&apos;s software updates, or by building and installing the new release.</source>
        <translation>Platterly の新しいバージョンが出ています。このコピーをインストールしたのと同じ方法で届きます。システムのソフトウェア更新を使うか、新しいリリースをビルドしてインストールしてください。</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="104"/>
        <source>Drop music files or folders here</source>
        <translation>ここに音楽ファイルやフォルダをドロップしてください</translation>
    </message>
    <message>
        <location filename="../../updater/MendView.cpp" line="166"/>
        <location filename="../../updater/MendView.cpp" line="182"/>
        <location filename="../../updater/MendView.cpp" line="212"/>
        <source>Error. Try later.</source>
        <translation>エラー。後でもう一度お試しください。</translation>
    </message>
    <message>
        <location filename="../../updater/MendView.cpp" line="234"/>
        <source>Done. New Version Will Run in The Next Launch.</source>
        <translation>完了。次回の起動から新しいバージョンが動作します。</translation>
    </message>
    <message>
        <location filename="../../updater/MendView.cpp" line="237"/>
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
    <message>
        <location filename="../../window/Accessibility.cpp" line="82"/>
        <source>Lyrics</source>
        <translation>歌詞</translation>
    </message>
    <message>
        <location filename="../../window/Accessibility.cpp" line="97"/>
        <source>Album Cover</source>
        <translation>アルバムのアートワーク</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="77"/>
        <source>Repeat Album</source>
        <translation>アルバムをリピート</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="84"/>
        <source>Show Lyrics</source>
        <translation>歌詞を表示</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="157"/>
        <source>No tracks</source>
        <translation>トラックがありません</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="176"/>
        <source>Playing: %1 — %2</source>
        <translation>再生中: %1 — %2</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="178"/>
        <source>Paused: %1 — %2</source>
        <translation>一時停止中: %1 — %2</translation>
    </message>
    <message>
        <location filename="../../window/TuneView.cpp" line="182"/>
        <source>Stopped: %1 — %2</source>
        <translation>停止中: %1 — %2</translation>
    </message>
    <message>
        <location filename="../../editing/AddMusic.cpp" line="27"/>
        <source>Choose audio files or folders: they join the album as if dropped on it.</source>
        <translation>オーディオファイルまたはフォルダを選んでください。アルバムにドロップしたときと同じように追加されます。</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="86"/>
        <location filename="../../window/AddMusicDialog.cpp" line="114"/>
        <source>Folder</source>
        <translation>フォルダ</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="101"/>
        <source>Add Music</source>
        <translation>ミュージックを追加</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="106"/>
        <location filename="../../window/AddMusicDialog.cpp" line="107"/>
        <source>Enclosing Folder</source>
        <translation>親フォルダ</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="122"/>
        <source>Folders and Music Files</source>
        <translation>フォルダとミュージックファイル</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="142"/>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="147"/>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="156"/>
        <source>Name:</source>
        <translation>名前:</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="203"/>
        <source>Reading the folder…</source>
        <translation>フォルダを読み込んでいます…</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="218"/>
        <source>“%1” cannot be read: %2.</source>
        <translation>「%1」を読み込めません: %2。</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="221"/>
        <source>This folder holds no folders or music files.</source>
        <translation>このフォルダにはフォルダもミュージックファイルもありません。</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="276"/>
        <source>There is no file or folder named “%1”.</source>
        <translation>「%1」という名前のファイルまたはフォルダはありません。</translation>
    </message>
    <message>
        <location filename="../../window/AddMusicDialog.cpp" line="276"/>
        <source>Looking for “%1”…</source>
        <translation>「%1」を探しています…</translation>
    </message>
</context>
</TS>
