/*
 * Runs one decoder on its own thread, moving each chunk it yields into the queue until the file
 * ends, a step fails or the queue refuses a push.
 */
#include "audio/DecodeThread.h"

// The thread member comes last in the class, so everything run() reads is built before it starts.
DecodeThread::DecodeThread(std::unique_ptr<Decoder> decoder, std::shared_ptr<PcmQueue> queue,
                           Prepare prepare)
    : decoder_(std::move(decoder)), given_(decoder_.get()), queue_(std::move(queue)),
      prepare_(std::move(prepare)), thread_([this] { run(); })
{
}

DecodeThread::~DecodeThread()
{
    queue_->abort();
    // Null when the prepare step opens the decoder itself.
    if (given_)
        given_->interrupt();
    thread_.join();
}

void DecodeThread::run()
{
    if (prepare_) {
        if (AudioStatus prepared = prepare_(decoder_); !prepared) {
            queue_->finish(prepared.error());
            return;
        }
    }
    std::vector<std::uint8_t> chunk;
    for (;;) {
        switch (decoder_->next(chunk)) {
        case Decoder::Step::Pcm:
            if (!queue_->push(std::move(chunk)))
                return;
            chunk = {};
            break;
        case Decoder::Step::End:
            queue_->finish();
            return;
        case Decoder::Step::Failed:
            queue_->finish(decoder_->error());
            return;
        }
    }
}
